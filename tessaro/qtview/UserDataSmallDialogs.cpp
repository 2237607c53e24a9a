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
    SetWindowText(T(GetWindowText()));
    if (auto* ok = Ctl<QPushButton>(IDC_OK))
        ok->setText(QString::fromStdString(T("OK")));
    if (auto* cancel = Ctl<QPushButton>(IDC_CANCEL))
        cancel->setText(QString::fromStdString(T("Cancel")));
    for (const auto& key : userdata::CalculatorKeys()) {
        if (auto* b = Ctl<QPushButton>(key.id)) {
            b->setAutoDefault(false);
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
    Refresh();
}

SPCalculator::~SPCalculator() = default;

void SPCalculator::Refresh() {
    m_strExp = m_model.Expression();
    if (auto* e = Ctl<QLineEdit>(userdata::IDC_CALC_EXPRESSION))
        e->setText(QString::fromStdString(m_model.Expression()));
}

void SPCalculator::accept() {
    calc::CalcMessage message;
    if (!m_model.Accept(message)) {
        const std::string text =
            message.id == calc::kErrTooLong
                ? T("Expression is too long !") + " " + std::to_string(calc::kMaxExpression) + ")"
                : T(message.text);
        Message(text, T("Error"), MB_OK | MB_ICONERROR);
        return;
    }
    m_strExp = m_model.Expression();
    m_strExpPF = m_model.Postfix();
    QDialog::accept();
}

void SPCalculator::reject() {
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
        list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        for (const std::string& line : m_model.Lines())
            list->addItem(QString::fromStdString(line));
    }
    if (!ranged) {
        for (int id :
             {IDC_START_SPIN, IDC_END_SPIN, IDC_START_EDIT, IDC_END_EDIT, IDC_START_LABEL, IDC_END_LABEL})
            ShowDlgItem(id, false);
    }
    // A text that is no number yet stays as typed, and OK names it; it never counts as 0.
    const auto edited = [this](QLineEdit* e, bool start) {
        const std::string typed = e->text().toStdString();
        const typednumber::Number n = typednumber::Read(typed);
        if (!n.ok())
            return;
        const long long value = n.value;
        if (start)
            m_model.EditStart(value);
        else
            m_model.EditEnd(value);
        Refresh();
    };
    if (auto* start = Ctl<QLineEdit>(IDC_START_EDIT))
        connect(start, &QLineEdit::textEdited, this, [start, edited] { edited(start, true); });
    if (auto* end = Ctl<QLineEdit>(IDC_END_EDIT))
        connect(end, &QLineEdit::textEdited, this, [end, edited] { edited(end, false); });
    const struct {
        const char* name;
        bool start;
        int delta;
    } spins[] = {{"startUp", true, 1}, {"startDown", true, -1}, {"endUp", false, 1}, {"endDown", false, -1}};
    for (const auto& s : spins) {
        if (auto* b = findChild<QToolButton*>(s.name)) {
            connect(b, &QToolButton::clicked, this, [this, s] {
                s.start ? m_model.SpinStart(s.delta) : m_model.SpinEnd(s.delta);
                Refresh();
            });
        }
    }
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CSPCheckValue::accept);
    connect(Ctl<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &CSPCheckValue::reject);
    Refresh();
}

CSPCheckValue::~CSPCheckValue() = default;

void CSPCheckValue::Refresh() {
    SetDlgItemText(IDC_START_EDIT, std::to_string(m_model.Start()));
    SetDlgItemText(IDC_END_EDIT, std::to_string(m_model.End()));
}

void CSPCheckValue::accept() {
    if (m_model.Ranged()) {
        for (const auto& [id, field] :
             {std::pair{IDC_START_EDIT, "Start NO."}, std::pair{IDC_END_EDIT, "End NO."}}) {
            const std::string typed = GetDlgItemText(id);
            if (!typednumber::IsNumber(typed)) {
                Message(typedfield::NotANumberText([this](const std::string& f) { return TF(f); }, T(field),
                                                   typed),
                        T("Input Error"), MB_OK | MB_ICONWARNING);
                return;
            }
        }
    }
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
    if (startPos != nullptr) {
        const auto p = userdata::ExpressionSelectPosition(startPos->left(), startPos->top());
        move(p.x, p.y);
    }
    if (!m_strUserExp.empty()) {
        const auto choice = userdata::ParseUserExpression(m_strUserExp);
        m_nExpSel = choice.sel;
        SetDlgItemText(IDC_PLUS_STEP, choice.incText);
        SetDlgItemText(IDC_MINUS_STEP, choice.decText);
    } else {
        SetDlgItemText(IDC_PLUS_STEP, std::to_string(m_nInc));
        SetDlgItemText(IDC_MINUS_STEP, std::to_string(m_nDec));
    }
    CheckDlgButton(m_nExpSel == 0 ? IDC_PLUS : IDC_MINUS, 1);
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
    if (!result) {
        Message(T(userdata::kTextStepRange), T("Input Error"), MB_OK | MB_ICONWARNING);
        return;
    }
    m_nExpSel = sel;
    m_strUserExp = *result;
    QDialog::accept();
}

void CSPSetExpression::accept() {
    Choose(IsDlgButtonChecked(IDC_MINUS) ? 1 : 0);
}

void CSPSetExpression::reject() {}

// ---- preview ------------------------------------------------------------------------------

CShowRealProgram::CShowRealProgram(QWidget* parent, DialogServices services, const _SPECIAL_DATA* sp)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::ShowRealProgram>()), m_pSP(sp) {
    m_ui->setupUi(this);
    BindControls();
    TranslateDialog();
    if (auto* edit = Ctl<QPlainTextEdit>(IDC_PREVIEW)) {
        edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        if (m_pSP != nullptr)
            edit->setPlainText(QString::fromStdString(userdata::PreviewText(*m_pSP)).replace("\r\n", "\n"));
    }
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CShowRealProgram::accept);
}

CShowRealProgram::~CShowRealProgram() = default;

int CShowRealProgram::exec() {
    if (m_pSP == nullptr)
        return QDialog::Rejected;
    return QDialog::exec();
}

std::string CShowRealProgram::Text() const {
    return GetDlgItemText(IDC_PREVIEW);
}

} // namespace qtview
