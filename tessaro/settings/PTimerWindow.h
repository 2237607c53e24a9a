// The programmable timer's window without its widgets: the option table's data,
// the window's progress and enabling, opening and saving option files, the
// downloads and uploads, the chip operations, Set Writer and Auto, the hand-backs
// to the main window and the console's commands while the window is current.
//
// The controller is the application's current window while it runs (it is a
// tessaro::CUiWindow with a message handle of its own, so the main window passes
// writer texts, progress and console commands on to it). It reaches the main
// window, the writer and the device database through CMainUI, and its widgets
// only through PTimerView.
//
// Threads: the controller is made on the user-interface thread (the "GUI thread").
// Writer work that a button starts runs on one worker std::thread, taken with the
// main window's busy flag (m_bProgCmdToken) by compare-and-swap and released on
// every path. Every PTimerView call happens on the GUI thread: a worker's updates
// are handed over through the controller's window handle.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/AppWindow.h"
#include "tessaro/settings/OpnFile.h"
#include "tessaro/settings/OptionTableModel.h"
#include "tessaro/settings/PTimerEnabling.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class CMainUI;

namespace ptimer {

// ---- control ids of the window's template (object names "idc_<id>") --------------
inline constexpr int IDC_PT_MESSAGE = 1001; // message line
inline constexpr int IDC_PT_OPTION_TABLE = 1211;
inline constexpr int IDC_PT_HSCROLL = 1212;
inline constexpr int IDC_PT_VSCROLL = 1213;
inline constexpr int IDC_PT_GROUP_OPTIONS = 1215;
inline constexpr int IDC_PT_GROUP_PROCESS = 1265;
inline constexpr int IDC_PT_GROUP_SMART = 1216;
inline constexpr int IDC_PT_GROUP_COUNTER = 1210;
inline constexpr int IDC_PT_BLANK = 1024;
inline constexpr int IDC_PT_PROGRAM = 1022;
inline constexpr int IDC_PT_VERIFY = 1025;
inline constexpr int IDC_PT_LOCK = 1027;
inline constexpr int IDC_PT_READ = 1026;
inline constexpr int IDC_PT_CHK_BLANK = 1017;
inline constexpr int IDC_PT_CHK_PROGRAM = 1018;
inline constexpr int IDC_PT_CHK_VERIFY = 1019;
inline constexpr int IDC_PT_CHK_LOCK = 1020;
inline constexpr int IDC_PT_CHK_CALIBRATION = 1023;
inline constexpr int IDC_PT_SET_WRITER = 1096;
inline constexpr int IDC_PT_AUTO = 1013;
inline constexpr int IDC_PT_LABEL_SUCCESS = 1270;
inline constexpr int IDC_PT_LABEL_FAIL = 1271;
inline constexpr int IDC_PT_LABEL_TOTAL = 1272;
inline constexpr int IDC_PT_SUCCESS = 1273;
inline constexpr int IDC_PT_FAIL = 1274;
inline constexpr int IDC_PT_TOTAL = 1035;
inline constexpr int IDC_PT_RESET = 1198;
inline constexpr int IDC_PT_EXIT = 2;

// ---- menu commands the window handles (the main window's menu) -------------------
inline constexpr int ID_PT_FILE_EXIT = 32779;
inline constexpr int ID_PT_HELP_ABOUT = 32781;
inline constexpr int ID_PT_FILE_OPEN = 32773;
inline constexpr int ID_PT_OPENDOWNLOAD = 32788;
inline constexpr int ID_PT_DOWNLOAD = 32789;
inline constexpr int ID_PT_UPLOAD = 32790;
inline constexpr int ID_PT_FILE_SAVE = 57603;
inline constexpr int ID_PT_FILE_SAVEAS = 32778;
inline constexpr int ID_PT_FILE_NEW_RFID = 32819;
inline constexpr int ID_PT_FILE_NEW_38T6 = 32820;
inline constexpr int ID_PT_FILE_IC_SELECT = 32821;
inline constexpr int ID_PT_FILE_MRU_FIRST = 32830; // to 32833
inline constexpr int ID_PT_FILE_MRU_LAST = 32833;
inline constexpr int ID_PT_LANG_FIRST = 32793; // to 32811
inline constexpr int ID_PT_LANG_LAST = 32811;

// ---- operations handed to and from the main window (its m_nMultiUIOp) -------------
inline constexpr int OP_PT_OPEN = 1;          // open the file named by the parameter
inline constexpr int OP_PT_OPEN_DOWNLOAD = 2; // open it, then download
inline constexpr int OP_PT_SELECT_IC = 3;     // select the IC named by the parameter
inline constexpr int OP_PT_NEW_RFID = 4;      // open the RFID window
inline constexpr int OP_PT_NEW = 5;           // a new P-Timer file
inline constexpr int OP_PT_UPLOAD = 6;        // the uploaded data belongs to another IC
inline constexpr int OP_PT_NOTHING = 16;      // back to an empty main window

inline constexpr char kTitleSuffix[] = " for P-Timer";

// What the controller asks of the window's widgets. Every call comes on the GUI
// thread (the thread that made the controller).
class PTimerView {
public:
    virtual ~PTimerView() = default;

    // A control's text by id: the message line (1001) and the counters (1273, 1274, 1035).
    virtual void SetText(int id, const std::string& text) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // The option table's choices changed in Options() (a file, an upload, a reset):
    // show every row's current choice again.
    virtual void ShowOptions() = 0;
    // The option table's drop-down lists all enabled or all disabled.
    virtual void EnableOptionTable(bool enable) = 0;
    // A button, a check box or a menu command (ids above) enabled or greyed.
    virtual void EnableControl(int id, bool enable) = 0;
    virtual void SetCheck(int id, bool checked) = 0;
    virtual bool IsChecked(int id) const = 0;
    virtual void SetProgressRange(int lower, int upper) = 0;
    virtual void SetProgressPos(int pos) = 0;
    // A message box (MB_* type): the button pressed (IDYES, IDNO, IDCANCEL, IDOK).
    virtual int MessageBox(const std::string& text, const std::string& caption, UINT type) = 0;
    // The save dialog titled "Save File" with a proposed name, a filter and the
    // extension a name typed without one gets: the chosen path, empty when cancelled.
    virtual std::string SaveFileDialog(const std::string& proposedName, const std::string& filter,
                                       const std::string& defaultExt) = 0;
    // The IC selection dialog: the chosen IC, empty when cancelled.
    virtual std::string SelectICDialog() = 0;
    // Texts again after a language change (captions, tool tips, menu).
    virtual void SetUILang() = 0;
    // The window has handed over to the main window (or the program ends): close it.
    virtual void EndDialog() = 0;
};

// The window's state as tests and the view read it.
struct PTimerState {
    DWORD state = kStateNothingInWriter; // the application's m_dwSWState
    bool modified = false;               // m_bIsModified
    bool loadDriverFail = false;         // m_bLoadDriverFail
    bool hasSetWriter = false;           // m_bHasSetWriter
    bool busy = false;                   // the main window's m_bProgCmdToken
    bool ended = false;                  // handed over to the main window
    std::string title;
    std::string messageLine;
};

class C38T6 final : public tessaro::CUiWindow {
public:
    // On the GUI thread. Loads the option table and makes the message handle; the
    // main window, its application and shared record must outlive the controller.
    C38T6(CMainUI& main, PTimerView& view);
    // Waits for a running worker; frees the shared record's auto-command block.
    ~C38T6() override;
    C38T6(const C38T6&) = delete;
    C38T6& operator=(const C38T6&) = delete;

    // Start-up: the handed-over operation (the main window's m_nMultiUIOp and
    // m_strMultiUIParam), the counters and the enabling. False when the window has
    // already handed back to the main window (operation 16 when it failed).
    bool OnInitDialog();
    int HandleMultiUIOp();

    // The option table's rows and choices; the view shows them and reports the
    // user's picks with OnOptionPicked (or by SelectChoice on the model, whose
    // notification this controller installs).
    OptionTableModel& Options() { return m_otOption; }
    const OptionTableModel& Options() const { return m_otOption; }
    void OnOptionPicked(DWORD row, DWORD index);

    PTimerState State() const;
    // Whether a control or menu command (ids above) is enabled now.
    bool IsEnabled(int id) const;
    Enabling CurrentEnabling() const;

    // ---- handlers the view forwards ------------------------------------------------
    // A menu command or button by id (any of the ids above); false when unknown.
    bool OnCommand(int id);
    // Whether OnCommand has a handler for the id: the main window's menu offers
    // commands this window cannot run, and those are greyed.
    bool HandlesCommand(int id) const;
    void OnFileNew38T6();
    void OnFileNewRfid();
    void OnFileOpen();
    void OnOpendownload();
    void OnFileSave();
    void OnFileSaveas();
    void OnFileExit();
    void OnCancel();
    void OnFileIcSelect();
    void OnFileMRU(int index); // 0..3
    void OnHelpAbout();
    void OnLangMenuCommand(UINT command);
    void OnMenuDownload();
    void OnMenuUpload();
    void OnBtnBlankcheck();
    void OnBtnProgram();
    void OnBtnVerify();
    void OnBtnLock();
    void OnBtnRead();
    void OnBtnSetWriter();
    void OnBtnAuto();
    // Any of the Auto check boxes (1017-1020, 1023) changed.
    void OnAutoSettingModify();
    void OnBtnResetPc();

    // ---- entries: the worker inline for command callers, else on a worker thread --
    int OnMenuDownloadEx();
    int OnMenuUploadEx();
    int OnBtnBlankcheckEx();
    int OnBtnProgramEx();
    int OnBtnVerifyEx();
    int OnBtnLockEx();
    int OnBtnReadEx();
    int OnBtnSetWriterEx();
    int OnBtnAutoEx();

    // ---- option files -----------------------------------------------------------------
    int SaveOPN(const std::string& path, int convert);
    int OpenOPN(const std::string& path, int check);
    // Save: to the current file when the user named it (or the program made it in
    // the temporary folder), else through the chooser; a console is told it has no name.
    int OnFileSaveEx();
    bool IsUntitled() const;
    int OnFileSaveasEx();
    int FileOpen(int forDownload);
    int SaveIfHasModified();
    void InitToEmptyUI();
    int DownloadSelectICData(const std::string& name);

    // ---- messages -----------------------------------------------------------------------
    // WM_FUN_MESSAGE (texts, progress, poll done, option changed).
    LRESULT CommMessage(WPARAM wParam, LPARAM lParam);
    // A console command passed on by the main window: its result.
    LRESULT OnCopyData(HWND sender, const COPYDATASTRUCT* data);
    // Serves the GUI thread's messages until no worker of this window runs.
    void WaitIdle();

    // ---- tessaro::CUiWindow: what the application shows in its current window -----
    HWND GetSafeHwnd() const override { return m_hWnd; }
    std::string GetWindowText() const override;
    void SetWindowText(const std::string& text) override;
    std::vector<tessaro::UiControl> GetChildControls() const override { return {}; }
    std::string GetDlgItemText(int id) const override;
    void SetDlgItemText(int id, const std::string& text) override;
    tessaro::CMenuModel* GetMenu() override;
    int IsDlgButtonChecked(int id) const override;
    void CheckDlgButton(int id, int checked) override;
    void EnableDlgItem(int id, bool enable) override;
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPos(int pos) override;

private:
    // The one command table: runs the handler when `run` is set; whether there is one.
    bool Dispatch(int id, bool run);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    CMainUI& m_main;
    PTimerView& m_view;
    OptionTableModel m_otOption;
    HWND m_hWnd = nullptr;
};

} // namespace ptimer
