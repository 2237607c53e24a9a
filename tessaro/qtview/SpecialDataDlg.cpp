/*
 * Qt view of the user-specified data editor, with three entries; each entry's control ids are the
 * first entry's ids plus 0, 1 or 2. The constructor wires every control's signal to the userdata
 * model m_model. Refresh writes the model's state back into every control, with m_refreshing set
 * so the text-changed handlers ignore those echoes. Buttons that need another dialog go through
 * replaceable std::function members, which the constructor sets to the real dialogs. m_pSP must be
 * set before Open or exec: accept checks the model and writes it there, while the preview writes
 * it and then restores it.
 */
#include "tessaro/qtview/SpecialDataDlg.h"

#include "tessaro/core/controls/HexadecimalEdit.h"
#include "tessaro/qtview/UserDataSmallDialogs.h"
#include "tessaro/settings/Preload.h"
#include "ui_SpecialData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include <algorithm>

namespace qtview {

namespace {

// Control ids of the first entry; the second and third add 1 and 2.
enum : int {
    // Each id's three entries are consecutive, e.g. IDC_FIELD gives 1080, 1081 and 1082, and
    // IDC_OFFSET starts right after at 1083.
    IDC_FIELD = 1080,
    IDC_PACK = 1113,
    IDC_OFFSET = 1083,
    IDC_LENGTH = 1496,
    IDC_LENGTH_SPIN = 1493,
    IDC_CHECK_EMPTY = 1086,
    IDC_SRC_PRELOAD = 1065,
    IDC_SRC_EXPRESSION = 1068,
    IDC_SRC_SUM = 1071,
    IDC_PRELOAD_NAME = 1092,
    IDC_OPEN_FILE = 1098,
    IDC_CHECK_PRELOAD = 1158,
    IDC_EXP_LABEL = 1104,
    IDC_EXPRESSION = 1089,
    IDC_SELECT = 1307,
    IDC_ENTER = 1095,
    IDC_SEED_LABEL = 1161,
    IDC_SEED = 1101,
    IDC_RECORD_LABEL = 1164,
    IDC_RECORD = 1167,
    IDC_CHECK_RECORD = 1170,
    IDC_SUM_LABEL = 1140,
    IDC_SUM_AREA = 1143,
    IDC_SUM_UNIT = 1116,
    IDC_SUM_START = 1110,
    IDC_SUM_TILDE = 1146,
    IDC_SUM_END = 1119,
    IDC_SUM_H = 1149,
    // A single preview button, not offset per entry.
    IDC_REAL = 3,
};
// The in-use boxes are not consecutive (1173, then 1122 and 1123), so they are indexed by entry
// instead of by id plus k.
constexpr int kEntryChecks[] = {1173, 1122, 1123};

// Tool tips of the first entry's controls: {control, string id, text}.
struct Tip {
    int control;
    int id;
    const char* text;
};
// Open adds each tip to all three entries at control plus k, with the text passed through T.
constexpr Tip kTips[] = {
    {IDC_FIELD, 112, "The area the value is written into"},
    {IDC_PACK, 113, "How each value is packed: binary or BCD, one byte or one 16-bit word per address"},
    {IDC_OFFSET, 114, "Address (hexadecimal) of the first unit written in the area"},
    {IDC_LENGTH, 115, "Bytes of each value, 1 to 4"},
    {IDC_CHECK_EMPTY, 116, "Check that the target addresses are blank before the value is written"},
    {IDC_OPEN_FILE, 105,
     "Open a preload file: a text file with one value per line, or a binary file of 4-byte values"},
};

constexpr char kTextNoPreload[] = "- No preload file";
constexpr char kTextNoSeed[] = "- No seed value or group number";

// Rebuilds the items only when their texts differ, so a Refresh with unchanged lists leaves the
// box's list as it is.
void SetCombo(QComboBox* box, const std::vector<std::string>& items, int current) {
    if (box == nullptr)
        return;
    QStringList list;
    for (const auto& s : items)
        list << QString::fromStdString(s);
    bool same = box->count() == list.size();
    for (int i = 0; same && i < list.size(); ++i)
        same = box->itemText(i) == list[i];
    if (!same) {
        box->clear();
        box->addItems(list);
    }
    // An index past the list clears the selection: current 2 with two items sets -1.
    box->setCurrentIndex(current < list.size() ? current : -1);
}

// Equal text is left alone, because setText moves the cursor to the end, drops the undo history
// and emits textChanged.
void SetText(QLineEdit* edit, const std::string& text) {
    if (edit != nullptr && edit->text().toStdString() != text)
        edit->setText(QString::fromStdString(text));
}

} // namespace

CSpecialData::CSpecialData(QWidget* parent, DialogServices services, userdata::EditorContext context)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::SpecialData>()), m_model([&] {
          // A context without its own translator uses the dialog services' one.
          if (!context.Translate)
              context.Translate = Services().translate;
          return std::move(context);
      }()) {
    // The generated controls must exist before BindControls and the connections below look them
    // up.
    m_ui->setupUi(this);
    BindControls();
    for (int k = 0; k < userdata::kEntries; ++k)
        Connect(k);
    // "First" is always in use: checked, and clicks leave it so.
    connect(Ctl<QCheckBox>(kEntryChecks[0]), &QCheckBox::clicked, this,
            [this] { CheckDlgButton(kEntryChecks[0], 1); });
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CSpecialData::accept);
    connect(Ctl<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &CSpecialData::reject);
    connect(Ctl<QPushButton>(IDC_REAL), &QPushButton::clicked, this, &CSpecialData::OnPreview);

    // Each hook returns nullopt when its dialog is cancelled, and the callers then leave the model
    // unchanged. This one passes the label's screen rectangle on to the expression dialog.
    selectExpression = [this](int, const std::string& expression,
                              const QRect& label) -> std::optional<std::string> {
        CSPSetExpression dlg(this, Services(), expression, &label);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.m_strUserExp;
    };
    // The pair goes to SetCalculatorResult as its first and second strings.
    enterCalculator =
        [this](int, const std::string& expression) -> std::optional<std::pair<std::string, std::string>> {
        SPCalculator dlg(this, Services(), expression);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return std::make_pair(dlg.m_strExp, dlg.m_strExpPF);
    };
    choosePreloadFile = [this]() -> std::optional<std::string> {
        const QString path =
            QFileDialog::getOpenFileName(this, QString::fromStdString(T("Load a preload file")), {},
                                         "Text File(*.txt);;Binary File(*.bin)");
        // An empty path from the chooser means it was cancelled.
        if (path.isEmpty())
            return std::nullopt;
        return path.toStdString();
    };
    // The values are passed by copy. The ranged flag is true after a file is opened and false from
    // the two check buttons.
    checkValues = [this](std::vector<DWORD> values, int dataSize,
                         bool ranged) -> std::optional<std::vector<DWORD>> {
        CSPCheckValue dlg(this, Services(), std::move(values), dataSize, ranged);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.Result();
    };
    // Receives the settings as SaveOperation has just written them into m_pSP.
    showPreview = [this](const _SPECIAL_DATA& sp) {
        CShowRealProgram dlg(this, Services(), &sp);
        dlg.exec();
    };
}

CSpecialData::~CSpecialData() = default;

// Entry 0 gets no in-use handler here; the constructor pins its box checked instead.
void CSpecialData::Connect(int k) {
    auto& m = m_model;
    if (k > 0) {
        connect(Ctl<QCheckBox>(kEntryChecks[k]), &QCheckBox::clicked, this, [this, k](bool checked) {
            m_model.SetInUse(k, checked);
            Refresh();
        });
    }
    // activated fires only on user choice, not on setCurrentIndex, so Refresh's SetCombo calls do
    // not loop back here.
    connect(Ctl<QComboBox>(IDC_FIELD + k), &QComboBox::activated, this, [this, k](int index) {
        m_model.SetField(k, index);
        Refresh();
    });
    // The pack choice is only stored, with no Refresh.
    connect(Ctl<QComboBox>(IDC_PACK + k), &QComboBox::activated, this,
            [&m, k](int index) { m.MutableEntry(k).pack = index; });
    if (auto* offset = Ctl<tessaro::CHexadecimalEdit>(IDC_OFFSET + k)) {
        // Caps the offset at six characters.
        offset->SetMaxChar(6);
        // textChanged also fires for Refresh's own setText, so the model is written only outside a
        // refresh.
        connect(offset, &QLineEdit::textChanged, this, [this, k](const QString& t) {
            if (!m_refreshing)
                m_model.MutableEntry(k).offset = t.toStdString();
        });
    }
    // Digits only, and an empty box is allowed. One validator per entry is shared by its length,
    // seed and record boxes, and it is owned by the dialog.
    const auto digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
    for (int id : {IDC_LENGTH, IDC_SEED, IDC_RECORD})
        Ctl<QLineEdit>(id + k)->setValidator(digits);
    connect(Ctl<QLineEdit>(IDC_LENGTH + k), &QLineEdit::textChanged, this, [this, k](const QString& t) {
        if (!m_refreshing)
            m_model.MutableEntry(k).length = t.toStdString();
    });
    connect(Ctl<QLineEdit>(IDC_SEED + k), &QLineEdit::textChanged, this, [this, k](const QString& t) {
        if (!m_refreshing)
            m_model.MutableEntry(k).seed = t.toStdString();
    });
    connect(Ctl<QLineEdit>(IDC_RECORD + k), &QLineEdit::textChanged, this, [this, k](const QString& t) {
        if (!m_refreshing)
            m_model.MutableEntry(k).count = t.toStdString();
    });
    // The length spin keeps the box within 1..4.
    for (const auto& [name, delta] : {std::pair{"spinUp_", 1}, std::pair{"spinDown_", -1}}) {
        // The spin buttons are found by object name, e.g. spinUp_1 for entry 1, and a missing
        // button is skipped.
        if (auto* b = findChild<QToolButton*>(QString(name) + QString::number(k))) {
            connect(b, &QToolButton::clicked, this, [this, k, delta = delta] {
                // A blank or non-numeric length reads as 0, so Down gives clamp(-1, 1, 4) = 1, and
                // Up from 4 stays 4.
                const int now = QString::fromStdString(m_model.Entry(k).length).toInt();
                m_model.MutableEntry(k).length = std::to_string(std::clamp(now + delta, 1, 4));
                Refresh();
            });
        }
    }
    connect(Ctl<QCheckBox>(IDC_CHECK_EMPTY + k), &QCheckBox::clicked, this,
            [&m, k](bool checked) { m.MutableEntry(k).checkEmpty = checked; });
    // A source change calls Refresh, since Enables decides which groups are usable.
    for (const auto& [id, source] : {std::pair{IDC_SRC_PRELOAD, userdata::kSourcePreload},
                                     std::pair{IDC_SRC_EXPRESSION, userdata::kSourceExpression},
                                     std::pair{IDC_SRC_SUM, userdata::kSourceSum}}) {
        connect(Ctl<QRadioButton>(id + k), &QRadioButton::clicked, this, [this, k, source = source] {
            m_model.ChooseSource(k, source);
            Refresh();
        });
    }
    connect(Ctl<QPushButton>(IDC_OPEN_FILE + k), &QPushButton::clicked, this,
            [this, k] { OnOpenPreloadFile(k); });
    connect(Ctl<QPushButton>(IDC_CHECK_PRELOAD + k), &QPushButton::clicked, this,
            [this, k] { OnCheckValue(k); });
    connect(Ctl<QPushButton>(IDC_CHECK_RECORD + k), &QPushButton::clicked, this,
            [this, k] { OnCheckCalculated(k); });
    connect(Ctl<QPushButton>(IDC_SELECT + k), &QPushButton::clicked, this, [this, k] { OnSelect(k); });
    connect(Ctl<QPushButton>(IDC_ENTER + k), &QPushButton::clicked, this, [this, k] { OnEnter(k); });
    connect(Ctl<QComboBox>(IDC_SUM_AREA + k), &QComboBox::activated, this,
            [&m, k](int index) { m.MutableEntry(k).sumArea = index; });
    connect(Ctl<QComboBox>(IDC_SUM_UNIT + k), &QComboBox::activated, this,
            [&m, k](int index) { m.MutableEntry(k).sumUnit = index; });
    // Member pointers let the start and end boxes share one handler.
    for (const auto& [id, field] : {std::pair{IDC_SUM_START, &userdata::EntryState::sumStart},
                                    std::pair{IDC_SUM_END, &userdata::EntryState::sumEnd}}) {
        connect(Ctl<QLineEdit>(id + k), &QLineEdit::textChanged, this,
                [this, k, field = field](const QString& t) {
                    if (!m_refreshing)
                        m_model.MutableEntry(k).*field = t.toStdString();
                });
    }
}

// Without m_pSP nothing is shown and exec rejects. Each text and caption pair from ShowOperation
// is shown as a warning before the first Refresh fills the controls.
bool CSpecialData::Open() {
    if (m_pSP == nullptr)
        return false;
    TranslateDialog();
    m_ctlTip.Create(this);
    for (int k = 0; k < userdata::kEntries; ++k)
        for (const Tip& tip : kTips)
            m_ctlTip.AddTool(Control(tip.control + k), QString::fromStdString(T(tip.text)));
    for (const auto& [text, caption] : m_model.ShowOperation(*m_pSP))
        Message(text, caption, MB_OK | MB_ICONWARNING);
    Refresh();
    ShowDebug();
    return true;
}

int CSpecialData::exec() {
    if (!Open())
        return QDialog::Rejected;
    return QDialog::exec();
}

// m_refreshing stays set for the whole pass, so every setText below is kept out of the model.
void CSpecialData::Refresh() {
    m_refreshing = true;
    std::vector<std::string> fields;
    for (const auto& f : m_model.FieldItems())
        fields.push_back(f.text);
    std::vector<std::string> areas;
    for (const auto& a : m_model.SumAreaItems())
        areas.push_back(a.text);
    for (int k = 0; k < userdata::kEntries; ++k) {
        const userdata::EntryState& e = m_model.Entry(k);
        const userdata::EntryEnables en = m_model.Enables(k);
        // Entry 0 is always shown checked and enabled, whatever the model says.
        CheckDlgButton(kEntryChecks[k], k == 0 || e.inUse);
        EnableDlgItem(kEntryChecks[k], k == 0 || en.checkBox);
        SetCombo(Ctl<QComboBox>(IDC_FIELD + k), fields, e.field);
        std::vector<std::string> packs;
        for (const auto& p : m_model.PackItems(k))
            packs.push_back(p.text);
        SetCombo(Ctl<QComboBox>(IDC_PACK + k), packs, e.pack);
        SetText(Ctl<QLineEdit>(IDC_OFFSET + k), e.offset);
        SetText(Ctl<QLineEdit>(IDC_LENGTH + k), e.length);
        CheckDlgButton(IDC_CHECK_EMPTY + k, e.checkEmpty);
        CheckDlgButton(IDC_SRC_PRELOAD + k, e.source == userdata::kSourcePreload);
        CheckDlgButton(IDC_SRC_EXPRESSION + k, e.source == userdata::kSourceExpression);
        CheckDlgButton(IDC_SRC_SUM + k, e.source == userdata::kSourceSum);
        SetText(Ctl<QLineEdit>(IDC_PRELOAD_NAME + k), e.preloadName);
        SetText(Ctl<QLineEdit>(IDC_EXPRESSION + k), e.expression);
        SetText(Ctl<QLineEdit>(IDC_SEED + k), e.seed);
        SetText(Ctl<QLineEdit>(IDC_RECORD + k), e.count);
        SetCombo(Ctl<QComboBox>(IDC_SUM_AREA + k), areas, e.sumArea);
        SetCombo(Ctl<QComboBox>(IDC_SUM_UNIT + k), {"By Byte", "By Word"}, e.sumUnit);
        SetText(Ctl<QLineEdit>(IDC_SUM_START + k), e.sumStart);
        SetText(Ctl<QLineEdit>(IDC_SUM_END + k), e.sumEnd);
        // The enable groups follow Enables(k): setting, preload, expression, record and sum, each
        // switched as a whole.
        for (int id : {IDC_FIELD, IDC_PACK, IDC_OFFSET, IDC_LENGTH, IDC_LENGTH_SPIN, IDC_CHECK_EMPTY,
                       IDC_SRC_PRELOAD, IDC_SRC_EXPRESSION})
            EnableDlgItem(id + k, en.setting);
        for (int id : {IDC_PRELOAD_NAME, IDC_OPEN_FILE, IDC_CHECK_PRELOAD})
            EnableDlgItem(id + k, en.preload);
        for (int id : {IDC_EXP_LABEL, IDC_EXPRESSION, IDC_SELECT, IDC_ENTER, IDC_SEED_LABEL, IDC_SEED})
            EnableDlgItem(id + k, en.expression);
        for (int id : {IDC_RECORD_LABEL, IDC_RECORD, IDC_CHECK_RECORD})
            EnableDlgItem(id + k, en.record);
        for (int id : {IDC_SUM_LABEL, IDC_SUM_AREA, IDC_SUM_UNIT, IDC_SUM_START, IDC_SUM_TILDE, IDC_SUM_END,
                       IDC_SUM_H})
            EnableDlgItem(id + k, en.sum);
        // The SUM source stays as the template has it: created disabled and hidden.
        EnableDlgItem(IDC_SRC_SUM + k, false);
    }
    m_refreshing = false;
}

// Reads the length text as a number clamped to 0..4: "7" gives 4 and "abc" gives 0.
int CSpecialData::LengthOf(int k) const {
    return std::clamp(QString::fromStdString(m_model.Entry(k).length).toInt(), 0, 4);
}

void CSpecialData::OnOpenPreloadFile(int k) {
    const auto path = choosePreloadFile ? choosePreloadFile() : std::nullopt;
    if (!path)
        return;
    // The extension is tested on a lower-cased copy; the file is opened by its own
    // name, since file names here are case-sensitive.
    std::vector<DWORD> values;
    preload::PreloadMessage message;
    // A failed read shows its message unless the message is marked missing, and the model is left
    // unchanged.
    if (!preload::ReadPreloadFile(*path, values, message)) {
        if (!message.missing)
            Notice(T(message.text), message.caption);
        return;
    }
    // SetPreload runs before the empty check, so a file with no values still reaches the model,
    // followed by the warning.
    m_model.SetPreload(k, *path, std::move(values));
    Refresh();
    if (m_model.Entry(k).values.empty()) {
        Message(T(kTextNoPreload), T("Warning"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The check dialog may trim the values; on cancel the loaded values are kept.
    if (checkValues) {
        if (auto kept = checkValues(m_model.Entry(k).values, LengthOf(k), true))
            m_model.MutableEntry(k).values = std::move(*kept);
    }
}

// Runs the same check dialog on the values already held, with the ranged flag off.
void CSpecialData::OnCheckValue(int k) {
    if (m_model.Entry(k).values.empty()) {
        Message(T(kTextNoPreload), T("Warning"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (checkValues) {
        if (auto kept = checkValues(m_model.Entry(k).values, LengthOf(k), false))
            m_model.MutableEntry(k).values = std::move(*kept);
    }
}

void CSpecialData::OnCheckCalculated(int k) {
    // A nonzero CountExpression result stops with the seed error; only zero goes on to the check
    // dialog.
    if (m_model.CountExpression(k) != 0) {
        Message(T(kTextNoSeed), T("Error"), MB_OK | MB_ICONERROR);
        return;
    }
    if (checkValues) {
        if (auto kept = checkValues(m_model.Entry(k).values, LengthOf(k), false))
            m_model.MutableEntry(k).values = std::move(*kept);
    }
}

void CSpecialData::OnSelect(int k) {
    QWidget* label = Control(IDC_EXP_LABEL + k);
    // The label rectangle is taken in screen coordinates, and it is an empty QRect when the label
    // is missing.
    const QRect rect = label != nullptr ? QRect(label->mapToGlobal(QPoint(0, 0)), label->size()) : QRect();
    if (!selectExpression)
        return;
    if (auto exp = selectExpression(k, m_model.Entry(k).expression, rect)) {
        m_model.SetExpression(k, *exp);
        Refresh();
    }
}

void CSpecialData::OnEnter(int k) {
    if (!enterCalculator)
        return;
    if (auto result = enterCalculator(k, m_model.Entry(k).expression)) {
        m_model.SetCalculatorResult(k, result->first, result->second);
        Refresh();
    }
}

void CSpecialData::OnPreview() {
    // The same input check as OK, so a preview never runs on input that accept would refuse.
    const std::string faults = m_model.CheckUserInput();
    if (!faults.empty()) {
        Message(faults, T("Input Error"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The preview runs over the settings as OK would write them, then puts the
    // caller's settings back: previewing changes nothing.
    _SPECIAL_DATA saved = *m_pSP;
    std::string error;
    if (m_model.SaveOperation(*m_pSP, error) && showPreview)
        showPreview(*m_pSP);
    *m_pSP = std::move(saved);
}

// In entry order, for DebugText.
std::array<std::string, userdata::kEntries> CSpecialData::Expressions() const {
    return {m_model.Entry(0).expression, m_model.Entry(1).expression, m_model.Entry(2).expression};
}

void CSpecialData::ShowDebug() {
    // Only in debug mode: it is shown after Open and again just before accept closes the dialog.
    if (Services().debugMode && m_pSP != nullptr)
        Message(userdata::DebugText(*m_pSP, Expressions()), "Debug Dialog", MB_OK);
}

void CSpecialData::accept() {
    // Without a target set there is nothing to write into, so OK closes the dialog as cancelled.
    if (m_pSP == nullptr)
        return QDialog::reject();
    const std::string faults = m_model.CheckUserInput();
    // Input faults or a failed save keep the dialog open, so the user can correct the input.
    if (!faults.empty()) {
        Message(faults, T("Input Error"), MB_OK | MB_ICONWARNING);
        return;
    }
    std::string error;
    if (!m_model.SaveOperation(*m_pSP, error)) {
        Message(error, T("Input Error"), MB_OK | MB_ICONWARNING);
        return;
    }
    ShowDebug();
    QDialog::accept();
}

} // namespace qtview
