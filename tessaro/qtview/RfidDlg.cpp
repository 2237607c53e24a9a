/*
 * Runs the RFID window as a Qt dialog over an rfid::CRFIDCore built on the given host: controls,
 * menu commands and window messages are forwarded to the core, and Refresh copies the core's
 * RfidViewState back into the controls. User actions go through Run, which lets one action run at
 * a time and refreshes after it. Refresh returns at once if it is already running, and it closes
 * the dialog with accept once the core reports it has ended. The value editor in the setting group
 * is rebuilt only when the core's value serial changes. The menu bar is rebuilt from the model
 * menuSource supplies, with only the commands in kCommands and the language range enabled here.
 */
#include "tessaro/qtview/RfidDlg.h"
#include "tessaro/qtview/QtText.h"

#include "common/GlobalInfo.h"
#include "platform/winmsg.h"
#include "tessaro/core/controls/EditForID.h"
#include "tessaro/qtview/DialogWaitProbe.h"
#include "ui_RFID.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

namespace qtview {

using namespace rfid;

CRFID::CRFID(QWidget* parent, DialogServices services, RfidHost& host)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::RFID>()), m_core(host) {
    m_ui->setupUi(this);
    MarkCommandWindow(*this);
    BindControls();
    // The English captions, before anything translates them.
    m_captions = CollectCaptions(*this);
    m_menu = std::make_unique<CMenuStrip>(*this);
    // activated is emitted only for a user's choice, so Refresh's setCurrentIndex does not feed a
    // selection back into the core.
    auto* ics = Ctl<QComboBox>(IDC_MCU);
    connect(ics, QOverload<int>::of(&QComboBox::activated), this,
            [this, ics](int) { Run([&] { m_core.OnCloseupMcu(ics->currentText().toStdString()); }); });
    // itemClicked comes only from a user's click, so the setCurrentRow calls in Refresh do not
    // call OnSelchangeOptionList again.
    connect(Ctl<QListWidget>(IDC_OPTION_LIST), &QListWidget::itemClicked, this, [this] {
        Run([&] { m_core.OnSelchangeOptionList(Ctl<QListWidget>(IDC_OPTION_LIST)->currentRow()); });
    });
    // Maps the four chip buttons to writer operations; each button's lambda captures its own op by
    // value.
    const struct {
        int id;
        WriterOp op;
    } chips[] = {{IDC_BLANK, WriterOp::BlankCheck},
                 {IDC_PROGRAM, WriterOp::Program},
                 {IDC_VERIFY, WriterOp::Verify},
                 {IDC_READ, WriterOp::Read}};
    for (const auto& c : chips)
        connect(Ctl<QPushButton>(c.id), &QPushButton::clicked, this,
                [this, op = c.op] { Run([&] { m_core.OnChipOp(op); }); });
    // Auto only stores the three check boxes' states in the core; unlike the other buttons it is
    // not wrapped in Run, so no Refresh follows.
    connect(Ctl<QPushButton>(IDC_AUTO), &QPushButton::clicked, this, [this] {
        m_core.m_bChkBlank = IsDlgButtonChecked(IDC_CHK_BLANK);
        m_core.m_bChkProgram = IsDlgButtonChecked(IDC_CHK_PROGRAM);
        m_core.m_bChkVerify = IsDlgButtonChecked(IDC_CHK_VERIFY);
    });
    // The three PID-count radio buttons have consecutive ids from IDC_NO_COUNT; the offset 0 to 2
    // is the mode passed to the core, and Refresh checks the button whose offset equals
    // s.pidCount.
    for (int mode = 0; mode < 3; ++mode)
        connect(Ctl<QRadioButton>(IDC_NO_COUNT + mode), &QRadioButton::clicked, this,
                [this, mode] { Run([&] { m_core.OnClickPIDCount(mode); }); });
    connect(Ctl<QPushButton>(IDC_RESET), &QPushButton::clicked, this,
            [this] { Run([&] { m_core.OnBtnResetPc(); }); });
    connect(Ctl<QPushButton>(IDC_EXIT), &QPushButton::clicked, this,
            [this] { Run([&] { m_core.OnFileExit(); }); });
    // All three steps start checked.
    for (int id : {IDC_CHK_BLANK, IDC_CHK_PROGRAM, IDC_CHK_VERIFY})
        CheckDlgButton(id, 1);
    // Messages reach the window on the thread that made it (the GUI thread).
    m_hWnd = CreateWindowHandle([this](HWND, UINT msg, WPARAM code, LPARAM lParam) -> LRESULT {
        // Other messages are answered with 0; a WM_FUN_MESSAGE is answered with 1 once passed on.
        if (msg != WM_FUN_MESSAGE)
            return 0;
        // Only the text codes carry a text; the others carry numbers.
        const bool text = code == FUN_MSG_TEXT || code == kMsgTextTranslated;
        // For text codes lParam is a C-string pointer; a null pointer becomes an empty string, so
        // the core always gets a valid std::string.
        const char* raw = text ? reinterpret_cast<const char*>(lParam) : nullptr;
        CommMessage(code, raw != nullptr ? raw : "");
        return 1;
    });
}

CRFID::~CRFID() {
    // The handle made in the constructor holds a callback that captures this, so it is destroyed
    // together with the window.
    DestroyWindow(m_hWnd);
}

bool CRFID::OnInitDialog(const std::filesystem::path& programFolder, int multiUIOp,
                         const std::string& param) {
    // Translation and the menu come first, so the window is translated and its menu is present
    // when the core's start-up runs.
    SetUILang();
    MenuChanged();
    const bool ok = m_core.OnInitDialog(programFolder, multiUIOp, param);
    // On failure nothing is refreshed, and RunRfidWindow skips exec.
    if (ok)
        Refresh();
    return ok;
}

void CRFID::reject() {
    // Escape and the close box go through the same Exit as the menu; the dialog closes only when
    // Refresh sees that the core has ended.
    Run([&] { m_core.OnFileExit(); });
}

void CRFID::Run(const std::function<void()>& action) {
    // A click that arrives while an action runs (the writer work keeps the event loop serving) is
    // dropped, not queued.
    if (m_running)
        return;
    m_running = true;
    action();
    m_running = false;
    // The refresh comes after the flag is cleared, so EnableMenuAndOp enables the writer's buttons
    // again.
    Refresh();
}

namespace {

// The menu commands this window answers, one row each; every other command of the
// main window's menu has no handler here and is greyed.
struct CommandRow {
    int id;
    void (*run)(CRFID&);
};

constexpr CommandRow kCommands[] = {
    {ID_FILE_EXIT, [](CRFID& w) { w.Core().OnFileExit(); }},
    {ID_FILE_SAVE, [](CRFID& w) { w.Core().OnFileSave(); }},
    {ID_FILE_SAVEAS, [](CRFID& w) { w.Core().OnFileSaveasEx(); }},
    {ID_FILE_OPEN, [](CRFID& w) { w.Core().OnFileOpen(); }},
    {ID_OPENDOWNLOAD, [](CRFID& w) { w.Core().OnOpendownload(); }},
    {ID_DOWNLOAD, [](CRFID& w) { w.Core().OnDownloadEx(); }},
    {ID_UPLOAD, [](CRFID& w) { w.Core().OnUpload(); }},
    {ID_FILE_IC_SELECT, [](CRFID& w) { w.Core().OnFileIcSelect(); }},
    {ID_FILE_NEW_RFID, [](CRFID& w) { w.Core().OnFileNewRfid(); }},
    {ID_FILE_NEW_38T6, [](CRFID& w) { w.Core().OnFileNew38T6(); }},
    {ID_HELP_ABOUT,
     [](CRFID& w) {
         // About does nothing when no onAbout handler is set.
         if (w.onAbout)
             w.onAbout();
     }},
};

// Linear search over the table; an unknown id gives null.
const CommandRow* FindCommand(int id) {
    for (const CommandRow& row : kCommands)
        if (row.id == id)
            return &row;
    return nullptr;
}

} // namespace

bool CRFID::HandlesCommand(UINT command) {
    const int id = static_cast<int>(command);
    // An id in ID_LANG_FIRST..ID_LANG_LAST (32793..32811) counts as handled without a table row;
    // for example 32800 is handled and 32812 is not.
    return FindCommand(id) != nullptr || (id >= ID_LANG_FIRST && id <= ID_LANG_LAST);
}

void CRFID::OnCommand(int id) {
    // Table rows take precedence over the language range; an id that matches neither does nothing,
    // yet Run still refreshes afterwards.
    Run([&] {
        if (const CommandRow* row = FindCommand(id))
            row->run(*this);
        else if (id >= ID_LANG_FIRST && id <= ID_LANG_LAST)
            OnLangMenuCommand(static_cast<UINT>(id));
    });
}

void CRFID::OnLangMenuCommand(UINT command) {
    // The main window switches the language and rebuilds its menu first; only then are this
    // window's captions and menu redone, so both show the new language.
    if (onLangCommand)
        onLangCommand(command);
    SetUILang();
    MenuChanged();
}

void CRFID::SetUILang() {
    // The title is translated from its current text; the next Refresh replaces it with s.title.
    SetWindowText(T(GetWindowText()));
    // Translation starts from the stored English captions rather than the current texts, so a
    // second switch does not translate an already translated caption.
    TranslateCaptions(m_captions, [this](const std::string& english) { return T(english); });
}

void CRFID::MenuChanged() {
    // Structure, texts and marks are the main window's; the enabling is this window's own.
    m_menu->Rebuild(
        menuSource ? menuSource() : nullptr, [](UINT command, bool) { return HandlesCommand(command); },
        [this](UINT command) { OnCommand(static_cast<int>(command)); });
    // Rebuilding sets each action's enabling from HandlesCommand alone, so the enabling that
    // depends on the core's state is applied again on top of it.
    EnableMenuAndOp(m_core.State());
}

void CRFID::EnableMenuAndOp(const RfidViewState& s) {
    // While an action runs, the writer's commands wait for it.
    const bool idle = !m_running;
    EnableDlgItem(IDC_BLANK, idle && s.blank);
    EnableDlgItem(IDC_READ, idle && s.read);
    EnableDlgItem(IDC_AUTO, idle && s.autoRun);
    EnableDlgItem(IDC_PROGRAM, idle && s.program);
    EnableDlgItem(IDC_VERIFY, idle && s.verify);
    // Only these four writer commands depend on the state; a command missing from the menu gives
    // null and is skipped.
    for (int id : {ID_FILE_IC_SELECT, ID_OPENDOWNLOAD, ID_DOWNLOAD, ID_UPLOAD})
        if (QAction* action = CommandAction(static_cast<UINT>(id)))
            action->setEnabled(idle && s.menuWriter);
}

void CRFID::CommMessage(WPARAM code, const std::string& text) {
    // The core reports whether the message changed what is shown; the window is refreshed only
    // then.
    if (m_core.CommMessage(code, text))
        Refresh();
}

void CRFID::SetCounters(int success, int fail, int total) {
    SetDlgItemText(IDC_SUCCESS, std::to_string(success));
    SetDlgItemText(IDC_FAIL, std::to_string(fail));
    SetDlgItemText(IDC_TOTAL, std::to_string(total));
}

void CRFID::MakeValueControl(const ValueControl& v) {
    // The old value control is deleted and both pointers cleared first, so a kind other than Edit
    // or List leaves the setting group empty.
    delete m_peditOpt;
    delete m_plistOpt;
    m_peditOpt = nullptr;
    m_plistOpt = nullptr;
    auto* group = Ctl<QGroupBox>(IDC_SETTING);
    QFont verdana("Verdana");
    verdana.setPixelSize(16);
    if (v.kind == ValueControl::Edit) {
        m_peditOpt = new tessaro::CEditForID(group);
        m_peditOpt->setObjectName("idc_4000");
        m_peditOpt->setAlignment(Qt::AlignRight);
        m_peditOpt->setFont(verdana);
        m_peditOpt->setGeometry(50, 80, 275, 26);
        // A value that SetValue rejects for the given bit width is replaced by 0.
        if (!m_peditOpt->SetValue(v.value, v.bits))
            m_peditOpt->SetValue(0, v.bits);
        // The core gets the editor's text at once, not only after the first keystroke.
        m_core.SetEditText(m_peditOpt->text().toStdString());
        // Each keystroke may make the writer's ID data stale: the buttons follow at once.
        connect(m_peditOpt, &QLineEdit::textChanged, this, [this](const QString& t) {
            m_core.SetEditText(t.toStdString());
            EnableMenuAndOp(m_core.State());
        });
        m_peditOpt->show();
    } else if (v.kind == ValueControl::List) {
        m_plistOpt = new QListWidget(group);
        m_plistOpt->setObjectName("idc_5000");
        m_plistOpt->setFont(verdana);
        m_plistOpt->setGeometry(50, 70, 275, 80);
        for (const auto& c : v.choices)
            m_plistOpt->addItem(Q(c));
        // The row is set before the signal is connected, so this first selection does not call
        // SetListRow.
        m_plistOpt->setCurrentRow(v.selected);
        connect(m_plistOpt, &QListWidget::currentRowChanged, this, [this](int row) {
            m_core.SetListRow(row);
            EnableMenuAndOp(m_core.State());
        });
        m_plistOpt->show();
    }
}

void CRFID::Refresh() {
    // A nested call made while a refresh is running returns at once.
    if (m_refreshing)
        return;
    m_refreshing = true;
    if (m_core.Ended()) {
        // The flag is cleared before accept, which ends exec in RunRfidWindow.
        m_refreshing = false;
        accept();
        return;
    }
    const RfidViewState s = m_core.State();
    auto* ics = Ctl<QComboBox>(IDC_MCU);
    QStringList names;
    for (const auto& n : s.ics)
        names << Q(n);
    QStringList shown;
    for (int i = 0; i < ics->count(); ++i)
        shown << ics->itemText(i);
    // A combo box or list is cleared and refilled only when its texts differ from the state's, so
    // an unchanged one is not rebuilt on every refresh.
    if (shown != names) {
        ics->clear();
        ics->addItems(names);
    }
    ics->setCurrentIndex(s.curIc);
    auto* opts = Ctl<QListWidget>(IDC_OPTION_LIST);
    QStringList optNames;
    for (const auto& n : s.options)
        optNames << Q(n);
    QStringList optShown;
    for (int i = 0; i < opts->count(); ++i)
        optShown << opts->item(i)->text();
    if (optShown != optNames) {
        opts->clear();
        opts->addItems(optNames);
    }
    opts->setCurrentRow(s.curOpt);
    SetDlgItemText(IDC_OPT_TEXT, s.optText);
    SetDlgItemText(IDC_FIXED, s.fixed);
    SetDlgItemText(IDC_OPT_NAME, s.optName);
    SetDlgItemText(IDC_OPT_BITS, s.optBits);
    SetDlgItemText(IDC_OPT_UNIT, s.optUnit);
    // The value control is rebuilt only when the core's serial differs from the last one seen
    // (initially -1), so typing in the editor is not reset by other refreshes.
    if (m_valueSerial != m_core.ValueSerial()) {
        m_valueSerial = m_core.ValueSerial();
        MakeValueControl(s.value);
    }
    EnableMenuAndOp(s);
    for (int mode = 0; mode < 3; ++mode)
        CheckDlgButton(IDC_NO_COUNT + mode, s.pidCount == mode);
    SetWindowText(s.title);
    m_refreshing = false;
}

} // namespace qtview
