/*
 * Builds the P-Timer window from its Ui template, creates the C38T6 controller with this dialog as
 * its view, and forwards each listed button, each auto-setting check box, each menu command and
 * the option table's changes to it. The controller drives the window back through the PTimerView
 * overrides, each of which first checks that it runs on the GUI thread. The captions are kept in
 * English at construction, so SetUILang can translate them again on each language switch, followed
 * by tool tips and menu. RunPTimerWindow owns the whole life: construct, OnInitDialog, Run unless
 * already ended, then restore the main window's control target.
 */
#include "tessaro/qtview/PTimerDlg.h"
#include "tessaro/qtview/QtText.h"

#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/AppServices.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/qtview/DialogWaitProbe.h"
#include "tessaro/qtview/OptionView.h"
#include "tessaro/resources/StringTable.h"
#include "ui_PTimer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>

#include <cassert>

namespace qtview {

using namespace ptimer;

namespace {

// The operation buttons and their tool tips (string-table ids).
struct Tip {
    int control;
    int text;
};
// Six of the buttons get a tip, looked up by string-table id in UpdateToolTip; Set Writer, Reset
// and Exit get none.
constexpr Tip kTips[] = {
    {IDC_PT_BLANK, 68}, {IDC_PT_PROGRAM, 70}, {IDC_PT_VERIFY, 72},
    {IDC_PT_LOCK, 73},  {IDC_PT_READ, 74},    {IDC_PT_AUTO, 120},
};

// Each click forwards the button's own id to the controller's OnCommand.
constexpr int kButtons[] = {IDC_PT_BLANK,      IDC_PT_PROGRAM, IDC_PT_VERIFY, IDC_PT_LOCK, IDC_PT_READ,
                            IDC_PT_SET_WRITER, IDC_PT_AUTO,    IDC_PT_RESET,  IDC_PT_EXIT};
// A click on any of these calls OnAutoSettingModify without saying which box changed.
constexpr int kAutoChecks[] = {IDC_PT_CHK_BLANK, IDC_PT_CHK_PROGRAM, IDC_PT_CHK_VERIFY, IDC_PT_CHK_LOCK,
                               IDC_PT_CHK_CALIBRATION};

} // namespace

CPTimerDlg::CPTimerDlg(QWidget* parent, DialogServices services, CMainUI& main)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::PTimer>()) {
    m_ui->setupUi(this);
    MarkCommandWindow(*this);
    // The English captions, before anything translates them.
    m_captions = CollectCaptions(*this);
    m_menu = std::make_unique<CMenuStrip>(*this);
    // The option table fills the corner between the two scroll bars.
    m_otOption = new COptionView(this);
    // Both scroll bars are found by the object name "idc_<id>". The table spans from the
    // horizontal bar's left edge to one pixel short of its right, and from the vertical bar's top
    // to one pixel short of its bottom: with h from x 10 to 300 and v from y 20 to 200, the table
    // covers (10,20) to (299,199).
    const QRect h = findChild<QScrollBar*>(QStringLiteral("idc_%1").arg(IDC_PT_HSCROLL))->geometry();
    const QRect v = findChild<QScrollBar*>(QStringLiteral("idc_%1").arg(IDC_PT_VSCROLL))->geometry();
    m_otOption->setGeometry(QRect(QPoint(h.left(), v.top()), QPoint(h.right() - 1, v.bottom() - 1)));
    BindControls();

    // The controller is made only now, once the widgets and option table exist, because it
    // receives this dialog as its view.
    m_core = std::make_unique<C38T6>(main, *this);
    // The callback is routed through RunOnWindowThread, so the menu rebuild runs on the controller
    // window's thread.
    m_recentFilesWatch = main.m_pApp->WatchRecentFiles(
        [this] { platform::RunOnWindowThread(m_core->GetSafeHwnd(), [this] { MenuChanged(); }); });
    // Attached before the layout and first update, so the table lays out and shows the
    // controller's options.
    m_otOption->Attach(m_core->Options());
    // The controller posts the table's changes to itself and drives Calibration.
    m_otOption->Bind(this, nullptr);
    m_otOption->ModifyUIPosition();
    m_otOption->UpdateOption();

    for (int id : kButtons)
        connect(Ctl<QPushButton>(id), &QPushButton::clicked, this, [this, id] { m_core->OnCommand(id); });
    for (int id : kAutoChecks)
        connect(Ctl<QCheckBox>(id), &QCheckBox::clicked, this, [this] { m_core->OnAutoSettingModify(); });
    // The tip control starts without texts; UpdateToolTip adds them when SetUILang runs.
    m_ctlTip.Create(this);
}

CPTimerDlg::~CPTimerDlg() {
    // A worker still running reports to the table while it ends: it ends first. The
    // table shows the controller's rows: it goes before the controller.
    if (m_core)
        m_core->WaitIdle();
    // Deleted here rather than with the dialog's children, so the table is gone before the
    // controller it shows.
    delete m_otOption;
    m_otOption = nullptr;
    m_core.reset();
}

// Texts are translated before the controller starts; false when its start-up failed or it already
// called EndDialog during it.
bool CPTimerDlg::OnInitDialog() {
    SetUILang();
    const bool ok = m_core->OnInitDialog();
    return ok && !m_ended;
}

void CPTimerDlg::Run() {
    if (!m_ended)
        exec();
}

// Escape and the close box do not close the window; the controller decides and ends it through
// EndDialog.
void CPTimerDlg::reject() {
    m_core->OnCancel();
}

void CPTimerDlg::GuiThreadOnly() const {
    const bool onGui = QThread::currentThread() == thread();
    // Counted in every build; only a debug build also stops at the assert.
    if (!onGui)
        ++m_offThreadCalls;
    assert(onGui && "the P-Timer window's controls are changed on the GUI thread only");
}

// ---- the view the controller drives ---------------------------------------------------

void CPTimerDlg::SetText(int id, const std::string& text) {
    GuiThreadOnly();
    SetDlgItemText(id, text);
}

void CPTimerDlg::SetTitle(const std::string& title) {
    GuiThreadOnly();
    SetWindowText(title);
}

void CPTimerDlg::ShowOptions() {
    GuiThreadOnly();
    m_otOption->UpdateOption();
}

void CPTimerDlg::EnableOptionTable(bool enable) {
    GuiThreadOnly();
    m_otOption->EnableDisableOption(enable ? 0 : 1);
}

void CPTimerDlg::EnableControl(int id, bool enable) {
    GuiThreadOnly();
    // Remembered so MenuChanged can apply it to menus built later; a widget with this id is
    // changed first, otherwise the menu action of the same command.
    m_enabled[id] = enable;
    if (QWidget* control = Control(id))
        control->setEnabled(enable);
    else if (QAction* action = CommandAction(static_cast<UINT>(id)))
        action->setEnabled(enable);
}

void CPTimerDlg::SetCheck(int id, bool checked) {
    GuiThreadOnly();
    CheckDlgButton(id, checked ? 1 : 0);
}

bool CPTimerDlg::IsChecked(int id) const {
    GuiThreadOnly();
    return IsDlgButtonChecked(id) != 0;
}

// The window has no progress bar: the message line carries the outcome.
void CPTimerDlg::SetProgressRange(int, int) {
    GuiThreadOnly();
}

void CPTimerDlg::SetProgressPos(int) {
    GuiThreadOnly();
}

int CPTimerDlg::MessageBox(const std::string& text, const std::string& caption, UINT type) {
    GuiThreadOnly();
    return Message(text, caption, type);
}

std::string CPTimerDlg::SaveFileDialog(const std::string& proposedName, const std::string& filter,
                                       const std::string& defaultExt) {
    GuiThreadOnly();
    tessaro::SaveFileRequest request;
    request.proposedName = proposedName;
    request.filter = filter;
    request.defaultExt = defaultExt;
    // An empty string when the user cancels.
    return tessaro::ShowSaveFileDialog(request).value_or(std::string());
}

std::string CPTimerDlg::SelectICDialog() {
    GuiThreadOnly();
    const auto& dialog = icselect::GetIcSelectDialog();
    // Empty when no chooser is registered or nothing was chosen.
    const std::optional<std::string> chosen = dialog ? dialog() : std::nullopt;
    return chosen.value_or(std::string());
}

void CPTimerDlg::SetUILang() {
    GuiThreadOnly();
    // Always translates from the kept English captions, so a second switch never translates
    // already translated text.
    TranslateCaptions(m_captions, [this](const std::string& english) { return T(english); });
    UpdateToolTip();
    MenuChanged();
}

void CPTimerDlg::EndDialog() {
    GuiThreadOnly();
    // Also stops OnInitDialog's result and Run from starting the loop when the controller ends the
    // window before exec; accept is only called once the window shows.
    m_ended = true;
    if (isVisible())
        accept();
}

// ---- texts and menu -------------------------------------------------------------------

void CPTimerDlg::UpdateToolTip() {
    for (const Tip& tip : kTips)
        m_ctlTip.AddTool(Control(tip.control), Q(T(std::string(tessaro::LoadStringResource(tip.text)))));
}

void CPTimerDlg::MenuChanged() {
    // Structure, texts and marks are the main window's; the enabling the controller asked
    // for wins, and a command this window has no handler for is greyed.
    m_menu->Rebuild(
        m_core ? m_core->GetMenu() : nullptr,
        [this](UINT command, bool enabled) {
            // The controller's choice wins: a command it disabled stays grey even when the main
            // window enables it; an unlisted command is enabled only if the main window enables it
            // and the controller handles it.
            const auto it = m_enabled.find(static_cast<int>(command));
            if (it != m_enabled.end())
                return it->second;
            return enabled && m_core && m_core->HandlesCommand(static_cast<int>(command));
        },
        [this](UINT command) { m_core->OnCommand(static_cast<int>(command)); });
}

void RunPTimerWindow(CMainUI& main) {
    const DialogServices services = DialogServices::FromApp(*main.m_pApp);
    main.SetMenuLang();
    // Kept so the main window gets texts and commands again after the window ends.
    tessaro::CUiWindow* previous = main.m_pApp->m_pwndControl;
    {
        CPTimerDlg dlg(nullptr, services, main);
        // Texts, counters and console commands go to this window while it runs.
        main.m_pApp->m_pwndControl = &dlg.Core();
        if (dlg.OnInitDialog())
            dlg.Run();
        // Restored inside the scope, before the dialog's destructor runs, so nothing is routed to
        // the controller while it goes.
        main.m_pApp->m_pwndControl = previous;
    }
}

} // namespace qtview
