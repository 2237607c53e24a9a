// Tessaro's application object: one per process, created when the library
// loads. It knows the program folder, Config.ini and the newest driver file,
// keeps the settings that outlive a run in the registry, and owns the message
// functions through which every text the system shows is translated and routed
// to whoever drives the library (main window, command-mode console, console
// front end or an outside program).
#pragma once

#include "common/CmdModeCodes.h"
#include "common/GlobalInfo.h"
#include "platform/nocase.h"
#include "platform/wintypes.h"
#include "tessaro/core/AppDevDbHost.h"
#include "tessaro/core/AppServices.h"
#include "tessaro/core/AppWindow.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/SlaveICInfo.h"
#include "tessaro/resources/StringIds.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Further WM_FUN_MESSAGE codes used between Tessaro's windows.
inline constexpr WPARAM FUN_MSG_TEXT_TRANSLATED = 0x101;
// The writer poll has ended; lParam 1 when the window should refresh or warn.
inline constexpr WPARAM FUN_MSG_POLL_DONE = 0x113;
// Posted by the main window to itself when it becomes active: reload a file changed on disk.
inline constexpr UINT WM_RELOAD_FILE = WM_USER + 508;

// Commands of the recent files in the File menu (first one), and of File > New.
inline constexpr UINT ID_FILE_MRU_FIRST = 32830;
inline constexpr UINT ID_FILE_NEW_RFID = 32819;
inline constexpr UINT ID_FILE_NEW_PTIMER = 32820;

// A window's watch on the recent-file list: the function runs after every change of
// the list, once the File menu's model holds it, for as long as the handle is kept.
using RecentFilesWatch = std::shared_ptr<const std::function<void()>>;

// Counter controls of the windows that show pass/fail counts.
inline constexpr int IDC_TOTAL_COUNT = 1035;
inline constexpr int IDC_PASS_COUNT = 1273;
inline constexpr int IDC_FAIL_COUNT = 1274;

struct _COUNTER_PARAM {
    INT nTotal;
    INT nOK;
    INT nFail;
};

struct _HIDE_PARAM {
    INT m_nICProtection;
    INT m_nConnect;
    INT m_nRange;
    INT m_nSWMode;
    INT m_nNoSelPackage;
    INT m_nCoverToDIP;
    INT m_nModifyOption;
    INT m_OptSwitch;
    INT m_nWriteIdentify;
    INT m_nICLockDetect;
    INT m_bK770Mode;
    INT m_bTrimRCode;
    INT m_nNoCheckID;
};

// One IC family entry of the device database, as the family flags need it.
struct IcFamilyEntry {
    std::string_view name;
    DWORD bodyType = 0;
};

class CTessaroApp {
public:
    CTessaroApp();
    ~CTessaroApp();
    CTessaroApp(const CTessaroApp&) = delete;
    CTessaroApp& operator=(const CTessaroApp&) = delete;

    // ---- life cycle ----------------------------------------------------------
    // Load: paths, Config.ini, newest driver. False refuses the load. The folder
    // is the program folder; the overload without one takes the real one.
    bool InitInstance();
    bool InitInstance(const std::filesystem::path& programFolder);
    // Unload, or the end of a process that still has the library loaded (the
    // loader detaches it then): writes back the registry values read in this
    // process (once).
    int ExitInstance();
    // Unload, or the end of a process: the window-less main object gives back the
    // buffers it keeps in the front end's record (the object itself stays, see the
    // destructor).
    void ReleaseWindowlessRecord();
    void InitSystemParam(const std::filesystem::path& programFolder);
    // Builds the IC list and reads firmware, LCD data and registry values: 1, or 0
    // after reporting an outdated driver or an empty IC list.
    int Initlize(int bCloneRom, const char* mcuName);

    // ---- exports (the plain functions forward here) ---------------------------
    DWORD ModuleEntry();
    DWORD InitModule(_GLOBAL_INFO* pInfo);
    DWORD SetMsgWnd(HWND hwnd);
    DWORD DosCmdLineInterfaceEx(DWORD command, const char* parameters, const char* extra);
    int DosCmdConnectWriter();
    DWORD WinAppInterface(DWORD operation, const char* data);
    // The window-less main object, built on first use; null when it cannot be.
    tessaro::CMainObject* GetWindowlessMain();

    // ---- messages and translation --------------------------------------------
    std::string LoadLocalString(const std::string& english) const;
    // The translation of a printf format, accepted only when its conversions are
    // the English text's, in order; otherwise the English text. A language file is
    // data and must not change what a format reads.
    std::string LoadLocalFormat(const std::string& english) const;
    // The same for a text looked up by a key ("IDS_..."): the translation must
    // convert as `englishFormat` does, which is the answer otherwise.
    std::string LoadLocalFormat(const std::string& key, const std::string& englishFormat) const;
    void SetUILang(tessaro::CUiWindow* window) const;
    std::string ShowMsgByString(std::string text, HWND parent, const std::string& caption, int bTranslate,
                                const std::string& suffix, int bShow, int bNoBox);
    std::string ShowMsgByID(int id, const std::string& caption, int bTranslate, const std::string& suffix,
                            int bShow, HWND parent);
    void ShowMsgToUIByID(int id, const std::string& suffix, int bTranslate, tessaro::CUiWindow* window);
    // `cause`, already translated, follows a failure's text: why the file was not written.
    void ShowOpenSaveMsgToUI(tessaro::CUiWindow* window, const std::string& file, int kind, int ok,
                             const std::string& cause = "");
    // The translated cause of a save of `path` that failed with `error` (errno).
    std::string SaveFaultText(const std::string& path, int error);
    void UpdatePC(DWORD op, int ok);
    // Gives a control the translated string-table text `id` as its tool tip. Always 1.
    int AddToolTip(tessaro::CToolTipTarget& tip, int controlId, int id) const;
    int GetCommandModeWnd() const;
    void SendDataToCommandMode(UINT code, const void* data, DWORD length) const;
    // The command-mode console's window (found by its title), or null.
    HWND CommandModeWindow() const;
    void SendToCommandMode(HWND console, UINT code, const void* data, DWORD length) const;
    // A message box whose buttons carry the current language's S_* texts.
    int MsgBox(HWND owner, const char* text, const char* caption, UINT type) const;

    // ---- settings, recent files, discovery -----------------------------------
    void LoadRegistryParam();
    void SaveRegistryParam();
    void AddRecentFile(const std::string& path);
    void RemoveRecentFile(DWORD index);
    std::string GetRecentFile(DWORD index) const;
    void UpdateRecentFileList();
    // Every window that shows the File menu watches the list, so that a change made
    // in any window reaches each of their menus at once; a watch may run on any
    // thread and brings the change to its own window's thread.
    [[nodiscard]] RecentFilesWatch WatchRecentFiles(std::function<void()> changed);
    int GetLangIndex(const std::string& name) const;
    std::string GetTempFilePath(const std::string& name) const;
    void RemoveTempFile(const std::string& path) const;
    // The programming files' rows, the previous type first. A window with files of
    // its own (`windowFilter`, RFID or P-Timer option files) offers them before the
    // programming files, which it hands to the main window, and any file last.
    std::string BuildOpenFileFilter(std::string_view windowFilter = {}) const;
    // The folder of the current file, else of the last recent one; empty when neither exists.
    std::string OpenFileStartFolder() const;
    int UserOpenFileDlg(std::string& path, int fileType, std::string_view windowFilter = {});
    int TestFileIsExist(const std::string& path, int bShowMsg);
    // Why `path`, named by a person or a host, cannot be read (`error`: the errno of
    // the stat or open that failed): not found, no permission, no regular file, or
    // the system's words; routed as every message is. The one home of these texts.
    void ReportUnreadableFile(const std::string& path, int error, HWND parent, const std::string& caption);
    int GetFileNewestVersion(const std::string& pattern, const std::string& prefix, std::string& fileName,
                             DWORD& version) const;
    int GetFWInfo();
    void GetLCDInfo();
    void GetSupportSpecialIC();
    void GetSupportSpecialIC(std::span<const IcFamilyEntry> entries);
    void UpdateMenuFileNew();
    // Whether the registry values were read in this process (only then are they written back).
    bool RegistryLoaded() const { return m_bRegistryLoaded; }
    // Whether the last ModuleEntry's main window failed its start-up.
    bool StartFailed() const { return m_bStartFailed; }
    // Why InitInstance refused the load, for the front end to tell its user; "" when
    // it did not refuse or has told the user itself.
    const std::string& LoadRefusal() const { return m_strLoadRefusal; }

private:
    // Constructed before the database that calls it.
    CAppDevDbHost m_devDbHost{*this};

public:
    // ---- fields other parts rely on ------------------------------------------
    _GLOBAL_INFO* m_pInfo = nullptr;
    CBodyInfo m_oBodyInfo{m_devDbHost};
    CSlaveICInfo m_oSlaveInfo{m_devDbHost};
    CBodyIDMap* m_pBodyMap = nullptr;
    tessaro::CUiWindow* m_pwndMain = nullptr;
    tessaro::CUiWindow* m_pwndControl = nullptr;
    // The main object (window or window-less) that receives the database and the
    // record when the IC list is built; registered by its constructor.
    tessaro::CMainObject* m_pMainObject = nullptr;
    int m_nCurSpeedIdx = -1;
    std::string m_sCurLang;
    std::string m_sCurPath;
    std::string m_strLangPath;
    std::string m_strFileName;
    std::string m_strConfigINI;
    int m_bIsConnect = 0;
    std::string m_strRecentIC;
    DWORD m_dwSWState = 0;
    int m_bHasPTimer = 0;
    int m_bHasRFID = 0;
    int m_bHasMemory = 0;
    int m_bHasVoice = 0;
    int m_bCLONEROM = 0;
    // Written by the operation threads, read by the user-interface thread.
    std::atomic<int> m_bCanCloseProgram{1};
    _HIDE_PARAM m_stHideParam{};
    HWND m_hExtWinAppHandle = nullptr;
    std::string m_strDriverPathName;
    std::string m_strOtherPathName;

    std::string m_strPlusFWPathName;
    DWORD m_dwPlusFWVer = 0;
    std::string m_strProFWPathName;
    DWORD m_dwProFWVer = 0;
    std::string m_strProTrimLDOFWPathName;
    DWORD m_dwProTrimLDOFWVer = 0;
    std::string m_strGangMasterPathName;
    DWORD m_dwGangFWVer = 0;
    std::string m_strGangSlavePathName;
    std::string m_strPlusLCDPathName;
    DWORD m_dwPlusLCDDataVer = 0;
    std::string m_strProLCDPathName;
    DWORD m_dwProLCDDataVer = 0;
    std::string m_strProScLCDPathName;
    DWORD m_dwProScLCDDataVer = 0;
    std::string m_strProTrimLDOLCDPathName;
    DWORD m_dwProTrimLDOLCDDataVer = 0;

    std::string m_strBclPathName;
    std::vector<std::string> m_aryLang;
    std::vector<std::unique_ptr<_PROG_SPEED>> m_aryProgSpeed;
    std::string m_strLastMcuName;
    std::string m_strAPName;
    int m_bSecurityMode = 0;
    _COUNTER_PARAM m_stPC{};
    BYTE m_byPrevFileType = 0;
    std::vector<std::string> m_aryMRUList;

private:
    std::string TranslateIf(const std::string& text, int bTranslate) const;
    HWND ActiveOwner(HWND parent) const;

    bool m_bRegistryLoaded = false;
    bool m_bStartFailed = false;
    std::string m_strLoadRefusal;
    std::unique_ptr<tessaro::CMainObject> m_pWindowlessMain;
    std::mutex m_recentWatchesMutex;
    std::vector<std::weak_ptr<const std::function<void()>>> m_recentWatches;
};

// The process's application object.
extern CTessaroApp theApp;

// A message box with translated buttons, for code that has no application object at hand.
int MsgBox(HWND owner, const char* text, const char* caption, UINT type);

namespace tessaro {

// The button texts of the translated message box being shown (Yes, No, Cancel,
// OK); nothing while none is. The message-box view reads them for the buttons
// the box has.
struct MsgBoxButtonTexts {
    std::string yes;
    std::string no;
    std::string cancel;
    std::string ok;
};
std::optional<MsgBoxButtonTexts> ActiveMsgBoxButtonTexts();

// Names of files, ICs and languages compare without regard to case.
using platform::EqualNoCase;

// "#n" in language files and message texts stands for a line feed.
std::string LineFeedsToKey(std::string_view text);
std::string KeyToLineFeeds(std::string_view text);

// "<label> 31.3s": the seconds formatted "%4.1lfs" after the label, apart from it by
// a blank however many digits they have ("Operation Time: 3.1s", "... 31.3s").
std::string OperationTimeText(const std::string& label, std::uint64_t elapsedMs);

// The 16-bit byte sum of LCDDataFlash.bin decides whether its version (at offset
// 5) is read; a short, unreadable or inconsistent file gives 0.
DWORD LcdFlashDataVersion(const std::filesystem::path& file);

// Whether a found version beats the best so far (the Kestrane prefix has its own rule).
bool IsNewerFirmwareVersion(std::string_view prefix, DWORD candidate, DWORD best);

} // namespace tessaro
