// What the smart-programming dialog's two controllers reach outside themselves: the
// dialog's controls (SmartView, implemented by the Qt view and by test doubles) and
// the application and main window (SmartDialogHost). Neither controller touches a
// widget: a worker thread reaches the view only through SmartView::RunOnGui.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct _SPECIAL_DATA;

namespace smartdlg {

// Control ids of templates 1004 (normal), 1007 (security) and 1017 (outside host);
// the Qt view keeps them as object names ("idc_<id>").
inline constexpr int IDC_OK = 1;
inline constexpr int IDC_CANCEL = 2;
inline constexpr int IDC_IC = 1005;
inline constexpr int IDC_DRIVER = 1006;
inline constexpr int IDC_USD_STATE = 1008;
inline constexpr int IDC_AUTO = 1013;
inline constexpr int IDC_PROG_SELECT = 1023;
inline constexpr int IDC_OPT_SELECT = 1024;
inline constexpr int IDC_DATA_SELECT = 1025;
inline constexpr int IDC_VOICE_SELECT = 1026;
inline constexpr int IDC_LIST_ALL = 1027;
inline constexpr int IDC_ADD = 1028;
inline constexpr int IDC_REMOVE = 1029;
inline constexpr int IDC_LIST_NOW = 1031;
inline constexpr int IDC_SETTING = 1037;
inline constexpr int IDC_PLUG_BURN = 1038;
inline constexpr int IDC_CHECK_ID = 1039;
inline constexpr int IDC_CODE = 1041;
inline constexpr int IDC_PROG_ALL = 1042;
inline constexpr int IDC_PROG_RANGE = 1043;
inline constexpr int IDC_OPTION = 1044;
inline constexpr int IDC_OPT_ALL = 1045;
inline constexpr int IDC_OPT_RANGE = 1046;
inline constexpr int IDC_DATA = 1047;
inline constexpr int IDC_DATA_ALL = 1048;
inline constexpr int IDC_DATA_RANGE = 1049;
inline constexpr int IDC_VOICE = 1050;
inline constexpr int IDC_VOICE_ALL = 1051;
inline constexpr int IDC_VOICE_RANGE = 1052;
inline constexpr int IDC_LOAD_CONFIG = 1059;
inline constexpr int IDC_SAVE_CONFIG = 1060;
inline constexpr int IDC_PROGRESS = 1061;
inline constexpr int IDC_STATUS = 1062;
inline constexpr int IDC_SET_WRITER = 1096;
inline constexpr int IDC_RESET_ALL = 1195;
inline constexpr int IDC_RESET = 1198;
inline constexpr int IDC_OP_TIME = 1219;
inline constexpr int IDC_NEXT_SP1 = 1221; // 1221..1223: the writer's next user-data values
inline constexpr int IDC_QUIT = 1290;
inline constexpr int IDC_BURN_TIMES = 1463;
inline constexpr int IDC_PASSWORD = 1464;
inline constexpr int IDC_CUSTOM_NAME = 1468;
inline constexpr int IDC_CONFIRM = 1470;
inline constexpr int IDC_CONFIRM_MARK = 1471; // cross (picture 308) or tick (picture 309)
inline constexpr int IDC_FILE_CODE = 1472;
inline constexpr int IDC_PASSWORD_MARK = 1473;

// The dialog's controls. Every call is made on the GUI thread; a worker wraps its
// calls in RunOnGui.
class SmartView {
public:
    virtual ~SmartView() = default;
    virtual void SetText(int id, const std::string& text) = 0;
    virtual void Enable(int id, bool enable) = 0;
    virtual void Show(int id, bool show) = 0;
    // Check box or radio button: 0 off, 1 on.
    virtual void Check(int id, int state) = 0;
    // A list's rows and its selected row (-1 none).
    virtual void SetList(int id, const std::vector<std::string>& rows, int selected) = 0;
    virtual void SetProgressRange(int lower, int upper) = 0;
    virtual void SetProgressPos(int pos) = 0;
    // Picture 1471 or 1473: the tick when `tick`, else the cross.
    virtual void SetMark(int id, bool tick) = 0;
    // A message box over the dialog (MB_* type); the button pressed (IDOK, IDYES, ...).
    virtual int MessageBox(const std::string& text, const std::string& caption, UINT type) = 0;
    // The folder chooser; nothing when cancelled.
    virtual std::optional<std::string> ChooseFolder(const std::string& title) = 0;
    // Runs fn on the GUI thread: at once when called there, else queued (wait false)
    // or run while the caller waits (wait true).
    virtual void RunOnGui(std::function<void()> fn, bool wait) = 0;
};

// The identification code of password mode (the main window's m_stIdentifyCode).
struct IdentifyCode {
    int bEnable = 0;
    int nType = 0;
    std::string text;
};

// The application and the main window as the dialog uses them.
class SmartDialogHost {
public:
    virtual ~SmartDialogHost() = default;

    // ---- texts ----------------------------------------------------------------------
    virtual std::string Translate(const std::string& english) = 0;
    // A key ("IDS_...") looked up as a format; the English format when missing.
    virtual std::string TranslateFormat(const std::string& key, const std::string& englishFormat) = 0;
    // String `id` of the string table, translated.
    virtual std::string StringById(int id) = 0;
    // A writer text decorated and translated as the main window shows it.
    virtual std::string DecorateWriterText(const std::string& raw) = 0;

    // ---- the application -------------------------------------------------------------
    virtual DWORD SWState() = 0;
    virtual bool SecurityMode() = 0;
    virtual bool K770Mode() = 0;
    virtual bool NoCheckID() = 0;
    virtual bool CanCloseProgram() = 0;
    virtual void SetCanCloseProgram(bool can) = 0;
    // The pass/fail counters: mode 0 show, 1 count `ok`, 2 reset.
    virtual void UpdatePC(DWORD mode, int ok) = 0;

    // ---- the main window -------------------------------------------------------------
    // The main window's busy flag, taken with compare-and-swap.
    virtual std::atomic<int>& BusyFlag() = 0;
    virtual void StopPoll() = 0; // waits until a running poll has ended
    virtual void StartPoll() = 0;
    // Brisalt's message window: the dialog (true) or the main window (false).
    virtual void SetBrisaltMsgWnd(bool toDialog) = 0;
    virtual int FunOperate(unsigned fun, int p1, int p2, int p3, int p4, int p5) = 0;
    // After Set Writer's download: the shared record's blocks are the writer's
    // programme now, or (`taken` false) nobody knows what it holds.
    virtual void NoteProgrammeDownload(bool /*taken*/) {}

    // ---- dialogs of other parts ---------------------------------------------------------
    virtual bool ConfirmRange() = 0;                       // the range warning
    virtual bool ConfirmLock(const std::string& info) = 0; // the lock warning with its question
    virtual bool SaveConfig() = 0;                         // "Save Config": false when not saved

    // ---- the security download (main window) ----------------------------------------------
    virtual void CheckOption3V() = 0;
    virtual bool CheckFWUpdate() = 0;
    virtual int WarningColor() = 0;
    virtual void SetPassword(const std::array<BYTE, 6>& transformed) = 0;
    virtual void SetFileCode(const std::array<BYTE, 4>& transformed) = 0;
    virtual void SetCustomMcuName(const std::string& name) = 0;
    virtual bool DownloadLCDData(DWORD burnLimit) = 0;
    virtual bool OpenMainFile() = 0;
    virtual void SetOptBit(unsigned word, unsigned firstBit, unsigned count, unsigned value) = 0;
    virtual IdentifyCode GetIdentifyCode() = 0;
    virtual void SetIdentifyCode(const IdentifyCode& code) = 0;
    // The whole download with the package prompt on; true when the writer took it all.
    virtual bool DownloadAll() = 0;
    // Writes InformationForSN.dat into `folder`; the values are already the ones to keep.
    virtual void SaveSnInfo(const std::string& folder, const std::string& fileCode,
                            const std::string& password, int mode, const std::string& passMode) = 0;
};

} // namespace smartdlg
