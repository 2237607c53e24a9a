/*
 * Hosts a smart-programming dialog in one of three templates (Normal, Security, Host), each with a
 * pane into which the shared operations form is added. After Attach, list and button signals go
 * through Forward to CSmartDialogRules. The writer buttons and security edits go to
 * CSmartWriterRun when one is given. The rules and the run drive the view back through SetText,
 * SetList, SetMark and the progress setters. m_filling is raised while the view refills a list, so
 * the signals that refill emits are not taken as user choices. A native window handle made at
 * construction receives WM_FUN_MESSAGE, WM_COMMAND and WM_CLOSE, and RunOnGui uses it to move work
 * onto the dialog's thread.
 */
#include "tessaro/qtview/SmartDlg.h"

#include "platform/winmsg.h"
#include "tessaro/core/AppServices.h"
#include "tessaro/resources/Pictures.h"
#include "tessaro/resources/StringTable.h"
#include "tessaro/settings/SmartWriterRun.h"
#include "ui_SmartOperations.h"
#include "ui_SmartProgramming.h"
#include "ui_SmartProgrammingHost.h"
#include "ui_SmartProgrammingSecurity.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

namespace qtview {

using namespace smartdlg;

namespace {

// The operations part goes into the template's pane.
template <class Form> QWidget* SetUpTemplate(QDialog& dialog) {
    // The uic form holds only pointers; the widgets setupUi creates belong to the dialog, so the
    // returned pane outlives this local form.
    Form form;
    form.setupUi(&dialog);
    return form.operationsPane;
}

// The balloon hints of the security fields: their string-table texts.
constexpr struct {
    int control;
    int stringId;
} kSecurityHints[] = {{IDC_PASSWORD, 212}, {IDC_FILE_CODE, 213}};

} // namespace

CSmartProgrammingDlg::CSmartProgrammingDlg(QWidget* parent, DialogServices services, DialogKind kind)
    : CDialogView(parent, std::move(services)), m_kind(kind) {
    QWidget* pane = nullptr;
    switch (kind) {
    case DialogKind::Normal:
        pane = SetUpTemplate<Ui::SmartProgramming>(*this);
        break;
    case DialogKind::Security:
        pane = SetUpTemplate<Ui::SmartProgrammingSecurity>(*this);
        break;
    case DialogKind::Host:
        pane = SetUpTemplate<Ui::SmartProgrammingHost>(*this);
        break;
    }
    auto* operations = new QWidget(pane);
    Ui::SmartOperations form;
    form.setupUi(operations);
    // The operations widget is parented to the pane and added to its layout, so each template's
    // pane must have a layout.
    pane->layout()->addWidget(operations);
    BindControls();
    // Messages and WM_COMMAND reach the dialog on the thread that made it (the GUI thread).
    m_hWnd = CreateWindowHandle(
        [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(msg, wParam, lParam); });
}

CSmartProgrammingDlg::~CSmartProgrammingDlg() {
    // Releases the native handle made in the constructor.
    DestroyWindow(m_hWnd);
}

void CSmartProgrammingDlg::Attach(CSmartDialogRules& rules, CSmartWriterRun* run) {
    // Signals are wired only here and Forward drops everything while m_rules is null, so the
    // dialog reacts to nothing until Attach runs.
    m_rules = &rules;
    m_run = run;
    Connect();
    // Security edits are wired only for the Security template, and only when a run is there to
    // receive them.
    if (m_kind == DialogKind::Security && m_run != nullptr)
        ConnectSecurity();
}

void CSmartProgrammingDlg::OnInitDialog() {
    TranslateDialog();
    // Hints go only to controls the current template has; Control returns null for the others, and
    // they are skipped.
    for (const auto& hint : kSecurityHints) {
        if (QWidget* edit = Control(hint.control)) {
            const std::string text = T(std::string(tessaro::LoadStringResource(hint.stringId)));
            edit->setToolTip(QString::fromStdString(text));
        }
    }
    // Found by its title, as a dialog is by other programs and by a host's helpers.
    ::SetWindowText(m_hWnd, GetWindowText());
}

LRESULT CSmartProgrammingDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_FUN_MESSAGE:
        // Messages that arrive before Attach are dropped; each handled message returns 0.
        if (m_rules != nullptr)
            m_rules->CommMessage(wParam, lParam);
        return 0;
    case WM_COMMAND:
        // A command from a control: the button with that id is pressed, as on a dialog.
        if (auto* button = Ctl<QAbstractButton>(LOWORD(wParam)); button != nullptr && button->isEnabled()) {
            button->click();
        } else if (LOWORD(wParam) == IDC_CANCEL) {
            reject();
        }
        return 0;
    case WM_CLOSE:
        reject();
        return 0;
    default:
        return 0;
    }
}

void CSmartProgrammingDlg::Forward(const std::function<void()>& action) {
    // Drops the action while SetList refills a list, since its clear and setCurrentRow emit
    // currentRowChanged, and also before Attach sets the rules.
    if (!m_filling && m_rules != nullptr)
        action();
}

void CSmartProgrammingDlg::Connect() {
    auto* all = Ctl<QListWidget>(IDC_LIST_ALL);
    auto* now = Ctl<QListWidget>(IDC_LIST_NOW);
    connect(all, &QListWidget::currentRowChanged, this,
            [this](int row) { Forward([this, row] { m_rules->SelectAvailable(row); }); });
    // A double-click first selects the clicked row, so OnBtnOpAdd acts on that row even if the
    // current row had not changed yet; the list below removes its clicked row the same way.
    connect(all, &QListWidget::itemDoubleClicked, this, [this, all](QListWidgetItem* item) {
        const int row = all->row(item);
        Forward([this, row] {
            m_rules->SelectAvailable(row);
            m_rules->OnBtnOpAdd();
        });
    });
    connect(now, &QListWidget::currentRowChanged, this,
            [this](int row) { Forward([this, row] { m_rules->OnSelchangeListOpNow(row); }); });
    connect(now, &QListWidget::itemDoubleClicked, this, [this, now](QListWidgetItem* item) {
        const int row = now->row(item);
        Forward([this, row] {
            m_rules->OnSelchangeListOpNow(row);
            m_rules->OnBtnOpDel();
        });
    });
    // Ids the current template lacks get no connection; every click goes through Forward, so even
    // OK, Cancel and Quit do nothing while m_filling is set.
    const auto onClick = [this](int id, std::function<void()> action) {
        if (auto* button = Ctl<QAbstractButton>(id))
            connect(button, &QAbstractButton::clicked, this,
                    [this, action = std::move(action)] { Forward(action); });
    };
    onClick(IDC_ADD, [this] { m_rules->OnBtnOpAdd(); });
    onClick(IDC_REMOVE, [this] { m_rules->OnBtnOpDel(); });
    // Walks each id from IDC_CODE to IDC_VOICE_RANGE; ids in that span with no button are skipped
    // by onClick. Each click passes its own id and its checked state.
    for (int id = IDC_CODE; id <= IDC_VOICE_RANGE; ++id)
        onClick(id, [this, id] { m_rules->OnClickBtnInField(id, IsDlgButtonChecked(id)); });
    // Either box sends both states, so the rules always see the pair together.
    for (int id : {IDC_PLUG_BURN, IDC_CHECK_ID})
        onClick(id, [this] {
            m_rules->OnCheckIdOrPlug(IsDlgButtonChecked(IDC_PLUG_BURN), IsDlgButtonChecked(IDC_CHECK_ID));
        });
    onClick(IDC_RESET_ALL, [this] { m_rules->OnClearAllOp(); });
    onClick(IDC_RESET, [this] { m_rules->OnBtnResetPc(); });
    onClick(IDC_QUIT, [this] { reject(); });
    onClick(IDC_CANCEL, [this] { reject(); });
    onClick(IDC_OK, [this] { accept(); });
    // The range, setting and config callbacks are looked up at click time, so they may be set
    // after Attach; an unset one makes the click do nothing.
    for (int id : {IDC_PROG_SELECT, IDC_DATA_SELECT, IDC_VOICE_SELECT})
        onClick(id, [this, id] {
            if (onSelectRange)
                onSelectRange(id);
        });
    onClick(IDC_SETTING, [this] {
        if (onSetting)
            onSetting();
    });
    onClick(IDC_LOAD_CONFIG, [this] {
        if (onLoadConfig)
            onLoadConfig();
    });
    onClick(IDC_SAVE_CONFIG, [this] {
        if (onSaveConfig)
            onSaveConfig();
    });
    // The writer buttons are wired only when a run was attached.
    if (m_run != nullptr) {
        onClick(IDC_SET_WRITER, [this] { m_run->OnBtnSetwriter(); });
        onClick(IDC_AUTO, [this] { m_run->OnBtnAuto(); });
    }
}

void CSmartProgrammingDlg::ConnectSecurity() {
    // textEdited fires on user typing but not on setText, so text the run writes back does not
    // feed into it again.
    for (int id : {IDC_PASSWORD, IDC_CONFIRM, IDC_FILE_CODE, IDC_CUSTOM_NAME})
        if (auto* edit = Ctl<QLineEdit>(id))
            connect(edit, &QLineEdit::textEdited, this,
                    [this, id](const QString& text) { OnSecurityEdit(id, text.toStdString()); });
    // The burn limit is checked (and refilled) once the user has finished typing it,
    // never under the fingers: a cleared field stays clear while a new number goes in.
    if (auto* edit = Ctl<QLineEdit>(IDC_BURN_TIMES))
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            if (m_checkingField)
                return; // the refusal's box took the focus from the field
            m_checkingField = true;
            OnSecurityEdit(IDC_BURN_TIMES, edit->text().toStdString());
            m_checkingField = false;
        });
}

void CSmartProgrammingDlg::OnSecurityEdit(int id, const std::string& text) {
    // Edits are dropped while a list is filling or when there is no run; ids not listed below are
    // ignored.
    if (m_filling || m_run == nullptr)
        return;
    switch (id) {
    case IDC_BURN_TIMES:
        m_run->OnChangeEditBurntimes(text);
        break;
    case IDC_PASSWORD:
        m_run->OnChangeEditPassword(text);
        break;
    case IDC_CONFIRM:
        m_run->OnChangeEditConfirmPassword(text);
        break;
    case IDC_FILE_CODE:
        m_run->OnChangeEditFileCode(text);
        break;
    case IDC_CUSTOM_NAME:
        m_run->OnChangeEditCustomName(text);
        break;
    default:
        break;
    }
}

void CSmartProgrammingDlg::accept() {
    // exec then returns IDOK rather than QDialog::Accepted, matching the IDCANCEL that reject
    // uses.
    done(IDOK);
}

void CSmartProgrammingDlg::reject() {
    // The rules can keep the dialog open by returning false from OnCancel; with no rules attached
    // it closes at once with IDCANCEL.
    if (m_rules == nullptr || m_rules->OnCancel())
        done(IDCANCEL);
}

// ---- SmartView ---------------------------------------------------------------------

void CSmartProgrammingDlg::SetText(int id, const std::string& text) {
    SetDlgItemText(id, text);
}

void CSmartProgrammingDlg::Enable(int id, bool enable) {
    EnableDlgItem(id, enable);
}

void CSmartProgrammingDlg::Show(int id, bool show) {
    ShowDlgItem(id, show);
}

void CSmartProgrammingDlg::Check(int id, int state) {
    CheckDlgButton(id, state);
}

void CSmartProgrammingDlg::SetList(int id, const std::vector<std::string>& rows, int selected) {
    auto* list = Ctl<QListWidget>(id);
    if (list == nullptr)
        return;
    // m_filling covers the clear and the reselect, whose currentRowChanged signals Forward then
    // drops.
    m_filling = true;
    list->clear();
    for (const std::string& row : rows)
        list->addItem(QString::fromStdString(row));
    list->setCurrentRow(selected);
    // A negative row clears both the current row and the selection, so no row shows as
    // highlighted.
    if (selected < 0)
        list->clearSelection();
    m_filling = false;
}

void CSmartProgrammingDlg::SetProgressRange(int lower, int upper) {
    if (auto* bar = Ctl<QProgressBar>(IDC_PROGRESS))
        bar->setRange(lower, upper);
}

void CSmartProgrammingDlg::SetProgressPos(int pos) {
    if (auto* bar = Ctl<QProgressBar>(IDC_PROGRESS))
        bar->setValue(pos);
}

void CSmartProgrammingDlg::SetMark(int id, bool tick) {
    if (auto* picture = Ctl<QLabel>(id)) {
        // Loads the tick or cross bitmap and also keeps the state as the widget's "tick" property.
        picture->setPixmap(
            QPixmap::fromImage(tessaro::LoadBitmapResource(tick ? tessaro::IDB_TICK : tessaro::IDB_CROSS)));
        picture->setProperty("tick", tick);
    }
}

int CSmartProgrammingDlg::MessageBox(const std::string& text, const std::string& caption, UINT type) {
    return Message(text, caption, type);
}

std::optional<std::string> CSmartProgrammingDlg::ChooseFolder(const std::string& title) {
    // The folder dialog is owned by the native handle rather than by the Qt widget.
    return tessaro::ShowFolderDialog(m_hWnd, title);
}

void CSmartProgrammingDlg::RunOnGui(std::function<void()> fn, bool wait) {
    // On the dialog's own thread fn runs at once, even when wait is false; from other threads wait
    // chooses RunOnWindowThread, and otherwise fn is moved into PostToWindowThread.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    // The dialog's window belongs to the GUI thread: steps go there in order.
    if (wait) {
        platform::RunOnWindowThread(m_hWnd, fn);
    } else {
        platform::PostToWindowThread(m_hWnd, std::move(fn));
    }
}

} // namespace qtview
