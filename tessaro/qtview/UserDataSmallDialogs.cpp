/*
 * Builds the Qt side of four small user-data dialogs over their userdata models, which hold the
 * rules. Each constructor loads its generated form, binds its controls, translates the captions
 * and wires buttons to its model. The calculator appends key captions to its model and mirrors the
 * expression into an edit. The value table lists the model's lines and lets Start and End be typed
 * or spun. The expression select turns a plus or minus step into a user expression, and the
 * preview shows text built from the special data; callers read results from public members after
 * accept.
 */
#include "tessaro/qtview/UserDataSmallDialogs.h"

#include "tessaro/settings/TypedField.h"
#include "ui_SPCalculator.h"
#include "ui_SPCheckValue.h"
#include "ui_SPSetExpression.h"
#include "ui_ShowRealProgram.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace qtview {

namespace {

// Ids that Ctl, SetDlgItemText and the other item calls look up; each must match the id a control
// carries in its form.
constexpr int IDC_VALUE_LIST = 1220;
constexpr int IDC_START_SPIN = 1506;
constexpr int IDC_END_SPIN = 1507;
constexpr int IDC_START_EDIT = 1508;
constexpr int IDC_END_EDIT = 1509;
constexpr int IDC_START_LABEL = 1510;
constexpr int IDC_END_LABEL = 1511;
constexpr int IDC_PLUS = 1306;
constexpr int IDC_MINUS = 1307;
constexpr int IDC_PLUS_STEP = 1460;
constexpr int IDC_MINUS_STEP = 1461;
constexpr int IDC_PREVIEW = 1297;

} // namespace

// ---- calculator -----------------------------------------------------------------------

SPCalculator::SPCalculator(QWidget* parent, DialogServices services, const std::string& expression)
    : CDialogView(parent, std::move(services)), m_strExp(expression),
      m_ui(std::make_unique<Ui::SPCalculator>()), m_model(expression) {
    m_ui->setupUi(this);
    BindControls();
    // The caption loaded from the form is itself the key that T translates.
    SetWindowText(T(GetWindowText()));
    if (auto* ok = Ctl<QPushButton>(IDC_OK))
        ok->setText(QString::fromStdString(T("OK")));
    if (auto* cancel = Ctl<QPushButton>(IDC_CANCEL))
        cancel->setText(QString::fromStdString(T("Cancel")));
    for (const auto& key : userdata::CalculatorKeys()) {
        if (auto* b = Ctl<QPushButton>(key.id)) {
            // With auto-default off, a focused key button does not become the default, so Enter
            // still reaches OK rather than appending a caption.
            b->setAutoDefault(false);
            // Copied so that each lambda owns its own caption rather than a reference into the key
            // list.
            const std::string caption = key.caption;
            connect(b, &QPushButton::clicked, this, [this, caption] {
                m_model.Append(caption);
                Refresh();
            });
        }
    }
    connect(Ctl<QPushButton>(userdata::IDC_CALC_BS), &QPushButton::clicked, this, [this] {
        m_model.BackSpace();
        Refresh();
    });
    connect(Ctl<QPushButton>(userdata::IDC_CALC_CE), &QPushButton::clicked, this, [this] {
        m_model.ClearEntry();
        Refresh();
    });
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &SPCalculator::accept);
    connect(Ctl<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &SPCalculator::reject);
    // The edit and m_strExp start out showing the model's form of the expression that was passed
    // in.
    Refresh();
}

SPCalculator::~SPCalculator() = default;

void SPCalculator::Refresh() {
    // m_strExp follows every change, so after Cancel it holds whatever the model restored.
    m_strExp = m_model.Expression();
    if (auto* e = Ctl<QLineEdit>(userdata::IDC_CALC_EXPRESSION))
        e->setText(QString::fromStdString(m_model.Expression()));
}

void SPCalculator::accept() {
    calc::CalcMessage message;
    // On failure the dialog stays open. A too-long error gets the translated sentence followed by
    // kMaxExpression and a closing parenthesis; any other error shows the model's own text,
    // translated.
    if (!m_model.Accept(message)) {
        const std::string text =
            message.id == calc::kErrTooLong
                ? T("Expression is too long !") + " " + std::to_string(calc::kMaxExpression) + ")"
                : T(message.text);
        Message(text, T("Error"), MB_OK | MB_ICONERROR);
        return;
    }
    // The expression and its postfix form are stored only after the model accepted them.
    m_strExp = m_model.Expression();
    m_strExpPF = m_model.Postfix();
    QDialog::accept();
}

void SPCalculator::reject() {
    // Cancel runs before Refresh so that m_strExp takes the restored expression before the dialog
    // closes.
    m_model.Cancel();
    Refresh();
    QDialog::reject();
}

// ---- value table ----------------------------------------------------------------------

CSPCheckValue::CSPCheckValue(QWidget* parent, DialogServices services, std::vector<DWORD> values,
                             int dataSize, bool ranged)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::SPCheckValue>()),
      m_model(std::move(values), dataSize, ranged) {
    m_ui->setupUi(this);
    BindControls();
    TranslateDialog();
    if (auto* list = Ctl<QListWidget>(IDC_VALUE_LIST)) {
        // A fixed-pitch font keeps every character the same width, so text the model lays out in
        // columns lines up.
        list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        for (const std::string& line : m_model.Lines())
            list->addItem(QString::fromStdString(line));
    }
    // Without a range the six Start/End controls are hidden; the spin buttons found by name below
    // are still connected.
    if (!ranged) {
        for (int id :
             {IDC_START_SPIN, IDC_END_SPIN, IDC_START_EDIT, IDC_END_EDIT, IDC_START_LABEL, IDC_END_LABEL})
            ShowDlgItem(id, false);
    }
    // What a person types stays as typed while they type: the range rules apply when
    // the field is finished (Enter, the focus leaving it, its spin, OK). A text that is
    // no number stays as typed too, never counts as 0, and OK names it.
    for (const int id : {IDC_START_EDIT, IDC_END_EDIT}) {
        if (auto* e = Ctl<QLineEdit>(id))
            connect(e, &QLineEdit::editingFinished, this, [this, id] { Apply(id); });
    }
    // Each entry gives a tool button's object name, the field it changes and the step, +1 or -1.
    const struct {
        const char* name;
        int id;
        int delta;
    } spins[] = {{"startUp", IDC_START_EDIT, 1},
                 {"startDown", IDC_START_EDIT, -1},
                 {"endUp", IDC_END_EDIT, 1},
                 {"endDown", IDC_END_EDIT, -1}};
    for (const auto& s : spins) {
        if (auto* b = findChild<QToolButton*>(s.name)) {
            // A spin takes no focus, so a number typed in either field is not yet
            // finished: the spin starts from it.
            connect(b, &QToolButton::clicked, this, [this, s] {
                Apply(IDC_START_EDIT);
                Apply(IDC_END_EDIT);
                // Only the spun field is rewritten; the other keeps its typed form unless Apply
                // already rewrote it.
                s.id == IDC_START_EDIT ? m_model.SpinStart(s.delta) : m_model.SpinEnd(s.delta);
                Show(s.id);
            });
        }
    }
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CSPCheckValue::accept);
    connect(Ctl<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &CSPCheckValue::reject);
    // Both fields start from the model's numbers.
    Show(IDC_START_EDIT);
    Show(IDC_END_EDIT);
}

CSPCheckValue::~CSPCheckValue() = default;

void CSPCheckValue::Show(int id) {
    // Always written in decimal: a field typed as "0x3" becomes "3" only when Show runs for it.
    SetDlgItemText(id, std::to_string(id == IDC_START_EDIT ? m_model.Start() : m_model.End()));
}

bool CSPCheckValue::Apply(int id) {
    const typednumber::Number n = typednumber::Read(GetDlgItemText(id));
    // A number past 32 bits is above every count: the rules bring it back to the last.
    if (!n.ok() && n.fault != typednumber::Fault::kTooLarge)
        return false;
    // A too-large number is still handed over, and the model's range rules settle where it lands.
    const bool start = id == IDC_START_EDIT;
    start ? m_model.EditStart(n.value) : m_model.EditEnd(n.value);
    // A number the rules keep stays in the form it was typed ("0x3" stays so).
    if (!n.ok() || (start ? m_model.Start() : m_model.End()) != static_cast<long long>(n.value))
        Show(id);
    // True even when the model changed the number; false only leaves the text as typed.
    return true;
}

void CSPCheckValue::accept() {
    // Fields are checked only in range mode. Start is checked first: if Start holds "abc", the
    // warning names "Start NO." and "abc", End is not checked, and the dialog stays open.
    if (m_model.Ranged()) {
        for (const auto& [id, field] :
             {std::pair{IDC_START_EDIT, "Start NO."}, std::pair{IDC_END_EDIT, "End NO."}}) {
            if (!Apply(id)) {
                Message(typedfield::NotANumberText([this](const std::string& f) { return TF(f); }, T(field),
                                                   GetDlgItemText(id)),
                        T("Input Error"), MB_OK | MB_ICONWARNING);
                return;
            }
        }
    }
    // The kept values come from the model only after both fields passed.
    m_result = m_model.Result();
    QDialog::accept();
}

// ---- expression select ----------------------------------------------------------------

CSPSetExpression::CSPSetExpression(QWidget* parent, DialogServices services, const std::string& expression,
                                   const QRect* startPos)
    : CDialogView(parent, std::move(services)), m_strUserExp(expression),
      m_ui(std::make_unique<Ui::SPSetExpression>()) {
    m_ui->setupUi(this);
    BindControls();
    TranslateDialog();
    // No close box: the dialog ends only with a valid choice.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // With no start rectangle the dialog keeps its default place; otherwise the rectangle's
    // top-left is mapped to the dialog's position.
    if (startPos != nullptr) {
        const auto p = userdata::ExpressionSelectPosition(startPos->left(), startPos->top());
        move(p.x, p.y);
    }
    // An empty expression shows the default steps (1 and 1) with plus selected; otherwise the
    // parsed choice supplies the selection and both step texts.
    if (!m_strUserExp.empty()) {
        const auto choice = userdata::ParseUserExpression(m_strUserExp);
        m_nExpSel = choice.sel;
        SetDlgItemText(IDC_PLUS_STEP, choice.incText);
        SetDlgItemText(IDC_MINUS_STEP, choice.decText);
    } else {
        SetDlgItemText(IDC_PLUS_STEP, std::to_string(m_nInc));
        SetDlgItemText(IDC_MINUS_STEP, std::to_string(m_nDec));
    }
    // Any selection other than 0 checks minus.
    CheckDlgButton(m_nExpSel == 0 ? IDC_PLUS : IDC_MINUS, 1);
    // Clicking a radio button commits that choice at once, closing the dialog if its step is
    // valid.
    connect(Ctl<QRadioButton>(IDC_PLUS), &QRadioButton::clicked, this, [this] { Choose(0); });
    connect(Ctl<QRadioButton>(IDC_MINUS), &QRadioButton::clicked, this, [this] { Choose(1); });
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CSPSetExpression::accept);
    connect(Ctl<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &CSPSetExpression::reject);
}

CSPSetExpression::~CSPSetExpression() = default;

void CSPSetExpression::Choose(int sel) {
    const std::string text = GetDlgItemText(sel == 0 ? IDC_PLUS_STEP : IDC_MINUS_STEP);
    (sel == 0 ? m_nInc : m_nDec) = QString::fromStdString(text).trimmed().toInt();
    const auto result = userdata::FormatUserExpression(sel, text);
    // An empty result means the step is out of range; the warning shows and the dialog stays open.
    if (!result) {
        Message(T(userdata::kTextStepRange), T("Input Error"), MB_OK | MB_ICONWARNING);
        return;
    }
    m_nExpSel = sel;
    m_strUserExp = *result;
    QDialog::accept();
}

void CSPSetExpression::accept() {
    // Enter commits whichever radio button is checked, plus when neither is.
    Choose(IsDlgButtonChecked(IDC_MINUS) ? 1 : 0);
}

// Nothing happens, so Escape never closes the dialog.
void CSPSetExpression::reject() {}

// ---- preview ------------------------------------------------------------------------------

CShowRealProgram::CShowRealProgram(QWidget* parent, DialogServices services, const _SPECIAL_DATA* sp)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::ShowRealProgram>()), m_pSP(sp) {
    m_ui->setupUi(this);
    BindControls();
    TranslateDialog();
    if (auto* edit = Ctl<QPlainTextEdit>(IDC_PREVIEW)) {
        edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // With no data the edit stays empty; CRLF line ends become LF for display.
        if (m_pSP != nullptr)
            edit->setPlainText(QString::fromStdString(userdata::PreviewText(*m_pSP)).replace("\r\n", "\n"));
    }
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CShowRealProgram::accept);
}

CShowRealProgram::~CShowRealProgram() = default;

int CShowRealProgram::exec() {
    // Without data the dialog is never shown and Rejected is returned at once.
    if (m_pSP == nullptr)
        return QDialog::Rejected;
    return QDialog::exec();
}

std::string CShowRealProgram::Text() const {
    // Returns the edit's current content, with LF line ends.
    return GetDlgItemText(IDC_PREVIEW);
}

} // namespace qtview
