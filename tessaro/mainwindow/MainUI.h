// CMainUI: the main object of Tessaro. With a view it is the main window: it
// binds the codec, converter and operation libraries, polls the writer every
// second and runs the chip operations on worker threads. Without a view it is the
// window-less object that the console and outside-program exports drive on their
// own thread. It reaches its window only through tessaro::CUiWindow, and its
// worker threads reach the window only through the platform's window messages.
#pragma once

#include "common/GlobalInfo.h"
#include "platform/archive.h"
#include "platform/wintypes.h"
#include "tessaro/core/AppServices.h"
#include "tessaro/core/AppWindow.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/core/MemBuffer.h"
#include "tessaro/mainwindow/CmdLineParams.h"
#include "tessaro/mainwindow/MainRules.h"
#include "tessaro/mainwindow/ViewRules.h"
#include "tessaro/settings/ConverterAccess.h"
#include "tessaro/settings/WriterProgramme.h"
#include "writer/protocol/WriterModels.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CTessaroApp;
class CBodyInfo;
class CMemRecord;
class CHideFunction;
struct _stBODYINFO;

// Private messages of the main window's own handle.
inline constexpr UINT WM_MAINUI_QUIT = WM_USER + 601; // wakes the modal loop after FileExit

// Pumps the calling thread's messages; 0 once the queue is empty.
int Doevents();

class CMainUI final : public tessaro::CMainObject, public tessaro::CUiWindow {
public:
    // A null view makes the window-less object. Registers itself as the
    // application's main window, control window and main object.
    CMainUI(CTessaroApp& app, tessaro::CUiWindow* view);
    ~CMainUI() override;
    CMainUI(const CMainUI&) = delete;
    CMainUI& operator=(const CMainUI&) = delete;

    // ---- life cycle and binding --------------------------------------------------
    // Start-up of the main window; 0 when it must end at once.
    int OnInitDialog();
    // The status line's driver text, "DRV: <date>-<time> "; nothing without a driver.
    void ShowDriverVersion();
    // Creates the window's handle on the calling thread (its user-interface
    // thread), with the SW_NAME class so that other processes find it.
    void Create();
    int LoadCorrespondingDLL(int bWriter) override;
    // Ends the program unless the writer runs. The main window's changed file is
    // offered for saving first; a window shown in its place (RFID, P-Timer) passes
    // false: it has asked about its own file, and the main window holds none then.
    void FileExit() { FileExit(true); }
    void FileExit(bool offerSave);
    void OnClose() { FileExit(); }
    void RemoveSPC();
    void InitToEmptyUI();
    void OnBtnResetPC();
    // FileExit ran to its end: the modal loop must stop.
    bool QuitRequested() const { return m_bQuit.load(); }
    bool IsWindowless() const { return m_bWindowless; }

    // ---- the shared record -------------------------------------------------------
    void ClearGlobalInfo();
    void ReleaseGlobalInfoResource();
    // The record's IC becomes `ic`, a description the database made (the one it
    // replaces is freed). The window's state and the writer poll read the IC from
    // other threads, under m_icLock: none meets a description being freed.
    void SetCurrentIc(_stBODYINFO* ic, _stISPDATA* isp = nullptr);
    // The record's IC name, "" without one, read under m_icLock.
    std::string CurrentIcName() const;
    // FileBuf's four pairs become views of m_oMemBuffer's images. Called after
    // every change of the images.
    void RefreshFileBufViews();

    // ---- messages ----------------------------------------------------------------
    LRESULT CommMessage(WPARAM wParam, LPARAM lParam);
    void GetStringAndAddressFromMessage(const std::string& text, std::string& message, std::string& note);
    // A writer text message (FUN_MSG_TEXT or FUN_MSG_TEXT_TRANSLATED, lParam its text)
    // as a window shows it: an English text translated with its address note kept.
    std::string WriterTextLine(WPARAM code, LPARAM lParam);
    std::string LoadLocalString(const std::string& english) const;
    void OnActivate();

    // ---- writer poll -------------------------------------------------------------
    void MySetTimer();
    void MyKillTimer();
    void OnTimer(UINT_PTR id);
    int WriterTimer();
    void DisconnectInitial();
    // Back to automatic connection: the next poll connects the writer afresh.
    void ConnectAfresh();
    int ShowWriterInitial(int status);
    static void CheckWriterType(DWORD& type, WORD firmware);
    static std::string GetWriterName(DWORD type, BYTE firmwareType, DWORD purpose, bool trimLdoFirmware);
    // Whether a poll thread runs.
    bool PollRunning() const { return m_bTimerToken.load() != 0; }

    // ---- firmware status (the window-less half of the firmware update) -----------
    DWORD CheckFWStatus(DWORD writerType);
    // bShowMsg false: a failed read is not reported (the update's read after the restart).
    int InAppStatus(int& bInApp, DWORD& fwId, bool bShowMsg = true);
    DWORD Reconnect();

    // ---- chip operations -------------------------------------------------------------
    int OnBtnBlankEx();
    int OnBtnProgramEx();
    int OnBtnVerifyEx();
    int OnBtnLockEx();
    int OnBtnEraseEx();
    int OnBtnReadEx();
    void OnBtnCheckIC();
    void OnBtnSmart();
    int OnBlank();
    int OnVerify();
    int OnLock();
    int OnErase();
    int OnRead();
    // An operation on the whole chip: a package's slave too, which a Read, an Erase and a
    // Lock reach only through a whole download.
    int OperateWholeChip(unsigned operation);
    int OnProgram();
    int OnCheckIC();
    int CheckIC(int bQuiet, WORD* idOut);
    int ExamineIC();
    WORD GetOIDMask() const;
    static int MustDetectIC() { return 0; }
    void ShowExecuteTime(std::uint64_t startTick);
    // Whether a chip operation runs.
    bool Busy() const { return m_bProgCmdToken.load() != 0; }
    // Neither a poll nor an operation thread is alive.
    bool WorkersIdle() const {
        return !m_bPollAlive.load() && !m_bOpAlive.load() && m_bTimerToken.load() == 0 &&
               m_bProgCmdToken.load() == 0;
    }

    // ---- window state --------------------------------------------------------------
    void UpdateUIWhenAccessWriter(int accessing);
    void EnableMenuAndOp();
    void UpdateUI(int f1, int f2, int f3, int f4, int f5, int f6, int f7, int f8, const std::string& title);
    int InitLanguage();
    // The settings that start-up reads from Config.ini and exit writes back.
    void ReadStartupSettings();

    // ---- data view, language, menus and window switching ---------------------------
    // (the Qt view implements mainui::CMainView; a plain CUiWindow skips these parts)
    void SetUILang();
    // Builds the menu from its template and the Config.ini switches; 0 after
    // "Config.ini Error!" (start-up then ends through the normal path).
    int SetMenuLang();
    int AddLangMenu();
    void OnLangMenuCommand(UINT command);
    void LangMenuCommand(UINT command);
    int UpdateToolTip();
    void ChangeDlgText(const std::string& name, const std::string& title);
    // Runs the command-update handlers of a popup's entries as it opens.
    void OnInitMenuPopup(const tessaro::CMenuModel& popup);
    // The command-update handlers, by command id (the writer settings register theirs).
    std::function<void(UINT command)> m_onUpdateCommand;
    void UpdateHex();
    void InitTabControl();
    void OnSelchangeTabData();
    void UpdateAutoEraseCheckID();
    void UpdateChkSum();
    void UpdateMenuWhenAccessWriter(int accessing);
    // Whether `command` is one the window greys while it talks to the writer, asked
    // while a chip operation runs: refused then, whatever the menu shows.
    bool RefusedWhileOperating(UINT command) const;
    void ToOtherUI(int type);
    int JumpToMultiUI(int type);
    void MultiUIOpHandler();
    // The package area of the last device-data build, kept for the writer's
    // socket-code messages (the handler never rebuilds the device data).
    void KeepPackageArea(const BYTE* area, DWORD length);
    mainui::MenuSnapshot MenuSnapshot() const;
    void ApplyMenuStates(const std::vector<mainui::MenuState>& states);
    // What window switching hands to the parts that open files, select ICs and
    // run the other windows; a missing one does nothing (result 0).
    struct MultiUIHooks {
        std::function<void(CMainUI&, int type)> runWindow; // runs the RFID (6) or P-Timer (7) window modally
        std::function<int(const std::string& path)> openMainFile;
        std::function<int()> menuDownload;
        std::function<int(const std::string& ic)> downloadSelectICData;
        std::function<void()> fileNewRfid;
        std::function<void()> fileNew38T6;
    } m_multiUI;
    std::string m_strMultiUIParam;
    std::vector<DWORD> m_nHexContent{0};
    std::vector<BYTE> m_packageArea;
    mainui::MenuSwitches m_menuSwitches;
    std::unique_ptr<tessaro::CMenuModel> m_pMenu;
    // The menu bar shows every change of the recent-file list (CTessaroApp::WatchRecentFiles).
    std::shared_ptr<const std::function<void()>> m_recentFilesWatch;
    BYTE m_byFileType = 0;
    int m_bConfigError = 0; // Config.ini without "&File": start-up failed

    // ---- engineering switches, hidden commands and About (HiddenCommands.cpp) -------
    // The accelerator commands no menu shows, Help, the programming speed and the
    // programming interface: true when handled.
    bool OnHiddenCommand(UINT command);
    // Ctrl+Alt+Shift+T: the internal-functions dialog, then what changed applied in order.
    void OnHideFunction();
    void ApplyHideFunction(const CHideFunction& before, const CHideFunction& after);
    // Ctrl+Shift+C: one poll by hand while the connection is manual.
    void OnManualConnect();
    // Ctrl+Alt+M: the programming-voltage dialog on the current IC.
    void OnModifyVdd();
    // Ctrl+Shift+F1: the trim IC switch.
    void OnTrimICSwitch();
    // Ctrl+Alt+Shift+B: a boot-loader file for an ISP IC; false when the user cancelled.
    bool OnLoadBootloader();
    // Starts the command-mode console unless its window exists; 1 when it runs.
    int StartCommandModeDlg();
    void HelpAbout();
    // The converter functions as the tool dialogs take them.
    tessaro::ConverterAccess Converter() const;
    // m_dwSWState 0 and the controls refreshed (flags 1, 1, 1, a, 1, a, a, 0).
    void ResetAndRefresh(int a);
    // File > Download again (through the window switching's download hook).
    void DownloadAgain();
    // A setting the writer holds changes only with the download that carries it: the
    // download's package question comes first, and its cancel leaves the setting, its
    // menu tick and the writer as they were.
    void ChangeAndDownloadAgain(const std::function<void()>& change);
    // The package question of a download that a change starts, asked before the change
    // is made; false when the user cancelled it.
    bool AskPackageBeforeDownloadAgain();
    // The hex view white on red: the loaded data no longer match what the writer holds.
    void ShowHexRed();
    // Opens a document through the shell seam; a failure is told in a box.
    int ShellExecuteFW(const std::string& document);
    // Help: the user's guide "<base>(<code page>).pdf" of the language, else "(1252)".
    void OpenUsersGuide(const std::string& baseName);
    // Tool > Varrowe: found through the machine key, Config.ini or the locator dialog.
    void OnOptionView();
    // 1 and the path when Config.ini [OPTIONVIEW_EXE] Path names an existing program.
    int CheckOptionView(std::string& path);
    // Setting > Programming Speed (32853-32856).
    void OnSpeedMenuCommand(UINT command);
    // The programming interface of the current IC: 0 parallel, 1 serial.
    void SetProgMode(int mode);
    void OnSettingProgmodeParallel() { SetProgMode(0); }
    void OnSettingProgmodeSerial() { SetProgMode(1); }
    // The Setting menu's writer settings (WriterSettings.cpp): true when handled.
    bool OnWriterSettingCommand(UINT command);
    void SetBuzzerMode(int level);
    void OnLockUpload();
    // Security mode on (1) or off (0); the writer's firmware type is checked against it.
    void OnSecurityMode(int on);
    // The command-update handler of the writer settings' entries (ticks and greying).
    void OnUpdateWriterSetting(UINT command);
    // ---- end of engineering switches ------------------------------------------------

    // ---- tessaro::CMainObject --------------------------------------------------------
    DWORD DosCmdLineProcessor(DWORD command, const char* parameters, const char* extra) override;
    int CMDConnectWriter() override;
    DWORD WinAppOpProcessor(DWORD operation, const char* data) override;
    void AttachAppData(CBodyInfo* bodyInfo, _GLOBAL_INFO* info) override;
    void ReleaseRecordBuffers() override { ClearGlobalInfo(); }

    // ---- tessaro::CUiWindow: the window's handle, the view's controls ---------------
    HWND GetSafeHwnd() const override { return m_hWnd; }
    std::string GetWindowText() const override;
    void SetWindowText(const std::string& text) override;
    std::vector<tessaro::UiControl> GetChildControls() const override;
    std::string GetDlgItemText(int id) const override;
    void SetDlgItemText(int id, const std::string& text) override;
    tessaro::CMenuModel* GetMenu() override;
    int IsDlgButtonChecked(int id) const override;
    void CheckDlgButton(int id, int checked) override;
    void EnableDlgItem(int id, bool enable) override;
    void ShowDlgItem(int id, bool show) override;
    void AddOutputLine(const std::string& line) override;
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPos(int pos) override;

    // ---- bound exports ---------------------------------------------------------------
    using EncodeAPFFn = INT (*)(const char*, const char*);
    using DecodeAPFFn = INT (*)(const char*, const char*);
    using InitialAreaInfoFn = int (*)(const char*, ULONG, int, int, const char*);
    using GetAreaDataFn = int (*)(BYTE**, ULONG*, BYTE**, ULONG*, BYTE**, ULONG*, ULONG, WORD*, ULONG, int,
                                  ULONG, int, int, int);
    using ReleaseAreaDataFn = void (*)(BYTE**, BYTE**, BYTE**);
    using GetParamInfoFn = int (*)(char*, ULONG, ULONG*, int*, int);
    using GenericFn = void (*)();
    using ModifyInfoFn = int (*)(std::string, int);
    using GetROMIndexFn = BYTE (*)(BYTE);
    using FunOperateFn = int (*)(unsigned, int, int, int, int, int);
    using InitModuleFn = int (*)(_GLOBAL_INFO*);
    using SetMsgWndFn = int (*)(HWND);

    EncodeAPFFn EncodeAPF = nullptr;
    DecodeAPFFn DecodeAPF = nullptr;
    InitialAreaInfoFn InitialAreaInfo = nullptr;
    GetParamInfoFn GetParamInfo = nullptr;
    ModifyInfoFn ModifyInfo = nullptr;
    GetROMIndexFn GetROMIndex = nullptr;
    GetROMIndexFn GetROMType = nullptr;
    GenericFn MakeROMRangedFormat = nullptr;
    GenericFn ParseROMRangedFormat = nullptr;
    GenericFn GetIRCMessage = nullptr;
    GenericFn GetLIRCMessage = nullptr;
    GenericFn GetMIRCMessage = nullptr;
    GenericFn GetTrimType = nullptr;
    GenericFn ModifyINIValue = nullptr;
    GenericFn GetDDFRCData = nullptr;
    GetAreaDataFn GetAreaData = nullptr;
    ReleaseAreaDataFn ReleaseAreaData = nullptr;
    GenericFn DebugEformatINI = nullptr;
    GenericFn GetTrimData = nullptr;
    GenericFn ReleaseTrimData = nullptr;
    FunOperateFn FunOperate = nullptr;
    InitModuleFn FunInitModule = nullptr;
    SetMsgWndFn SetMsgWnd = nullptr;

    // ---- members ---------------------------------------------------------------------
    CTessaroApp* m_pApp;
    CBodyInfo* m_pBodyInfo;
    _GLOBAL_INFO* m_pInfo;
    HMODULE m_hEncrypt = nullptr;
    HMODULE m_hDDF = nullptr;
    HMODULE m_hBrisalt = nullptr;

    std::atomic<int> m_bProgCmdToken{0}; // a chip operation runs
    std::atomic<int> m_bTimerToken{0};   // a poll runs
    int m_bAutoCheck = 0;
    int m_nSoundLevel = 3;
    int m_nPecvSound = 3;
    BYTE m_byLcmValue = 0x1F;
    BYTE m_byLockUpload = 0xFF;
    int m_bDlPromptToSelectPack = 1;
    int m_bRunOnThread = 1;
    int m_nSlaveErr = -1;
    std::string m_strSPCFilePath;
    // The stand-alone programme the writer holds as this window last sent or read it.
    smart::WriterProgramme m_writerProgramme;
    // After a download of the shared record's blocks: they are the writer's programme
    // now, or (`taken` false) nobody knows what it holds.
    void NoteProgrammeDownload(bool taken);
    std::string m_strMonitorFile;
    int m_UploadBLFile = 0;
    int m_nMultiUIOp = 0;
    std::atomic<int> m_bWarningColor{0};
    // Sets the warning state and shows the firmware text in its colours.
    void SetWarningColor(int warning);

    std::atomic<UINT_PTR> m_nTimer{0}; // set by operation threads too
    int m_bTimer2 = 0;
    struct {
        UINT m_nTimeWait = 0;
        int bEnable = 0;
        BYTE byLen = 0;
        int nType = 0;
        std::vector<BYTE> pbyBuf; // byLen bytes and a zero byte
    } m_stIdentifyCode;
    int m_dwFiltRepeatMsg = 0;
    std::atomic<bool> m_bConnectAfresh{false};
    // Why m_dwSWState fell to 0 (the poll thread writes it too).
    std::atomic<mainui::WriterDataCause> m_writerDataCause{mainui::WriterDataCause::Changed};
    int m_bWriterIsUnderInitial = 0;
    DWORD m_dwCurrentFWVer = 0;
    BYTE m_byWriterID[20] = {};
    std::atomic<bool> m_bTrimLdoFirmware{false};

    int m_bSwitchTrimIC = -1;
    int m_bHasTimerBefore = 0;
    std::uint64_t m_timeBefore = 0;
    std::string m_strMCUAlias;
    int m_bInActivate = 0;

    // The loaded file's images: the one owner of them (FileBuf only views them).
    CMemBuffer m_oMemBuffer;
    struct EncryptedApf {
        std::vector<BYTE> data;
    };
    std::unique_ptr<EncryptedApf> m_pEncryAPF;
    BYTE m_byOldFmtFlag = 0;
    struct {
        int bEnable = 0;
        int nCount = 0;
        DWORD dwStartAddr = 0;
        DWORD dwEndAddr = 0;
    } m_stPartialFun;
    std::vector<BYTE> m_pbyTmpBufOfDat;
    std::vector<BYTE> m_pbyTmpBLBuffer;
    int m_bHasFileOpened = 0;
    int m_bV61File = 0;
    int m_bEmulated = 0;
    _stISPDATA m_stISP{};
    struct {
        int bEnable = 0;
        BYTE byType = 0;
        BYTE byLockAddr = 0;
        BYTE byLockMask = 0;
        WORD wVersion = 0;
        BYTE byID = 0;
    } m_stBtp;

    // ---- programming files: reading, saving, HEX export, checksums -------------------
    // File-type codes (FILE_TYPE_* in FileIo.h); 255 for an unknown suffix.
    static int GetFileTypeFromName(const std::string& path);
    static std::string GetFileExtFromFileType(int code);
    static std::string GetFileExtFromBodyType(DWORD bodyType, int bPnd);
    // m_strDefaultPackage from " PACKAGE <name>.ext" in the file name.
    void ParseFileName(const std::string& path);
    // Whole minutes from local midnight, 1 January 2007, to now.
    static DWORD GetTimeStamp();
    // Reads a record file into `image`; `body` receives the IC of its head record
    // (for a main file the current IC, owned by the database; otherwise the
    // caller's to release with CBodyInfo::ReleaseBodyInfo). READ_* result codes;
    // for READ_CANNOT_OPEN, `openError` (when given) receives the open's errno.
    DWORD ReadRecFile(const std::string& path, _stBODYINFO*& body, CMemBuffer& image, int bMainFile,
                      int* openError = nullptr);
    int OnFileSaveEx();
    int OnFileSaveasEx();
    // Saves the loaded image under `path` (empty: the user chooses), atomically.
    int SaveToFile(const std::string& path, int bReport);
    int SaveToArchive(platform::CArchive& ar, int bSaveFlag, int fileType);
    int ClearPartialLock();
    void OnFileExportToHex();
    static void AddAsteriskEnd(std::string& text);
    // The save-changes prompt; false means the caller must not go on.
    bool TestFileModify(const std::string& path, bool bSame, bool bReport);
    // Writes the serial-number information for Set Writer into a folder the user
    // chooses; nothing when the user cancels or the writer ID reads "0000".
    void SaveSnInfo(const std::string& a, const std::string& b, int n, const std::string& c);
    // The same into a folder already chosen (the chooser ran on the window's thread).
    void SaveSnInfoIn(const std::string& folder, const std::string& a, const std::string& b, int n,
                      const std::string& c);
    // The plain byte sum, or (bAdd 0) its two's complement.
    static DWORD CalCheckSum(int bAdd, const BYTE* data, DWORD length);
    DWORD CalPROMCheckSum(int bAdjust, DWORD& crc, int bBootloader);
    DWORD CalOptROMCheckSum(int bAdjust, DWORD& crc);
    WORD GetCheckSum(int bBootloader, int range);
    WORD GetVerifyCode(int bBootloader, int range);
    // The range and the "adjust" flag both sums use: from the window's buttons when the
    // user or a copy-data peer asks for the bootloader sums; false for an unknown range.
    bool ChecksumRangeAndAdjust(int bBootloader, int& range, int& adjust);
    void FileCheckSumSel(int bRefresh, int bDownload);
    // A selected IC's checksum and verify code, of its empty image as it goes to the
    // writer: shown in the IC's own range, and kept in the option words.
    void SettleImageChecksum();
    void OnFileCheckSumSel(int buttonId);
    void OnChkPrev104Algorithm();
    void OnCheckBootloader();
    // Writes the voice area as raw bytes: 1, or 0 without an IC or a file.
    int SaveDSPHexFile(const std::string& path);
    // Imports a DSP hex file into the voice area as the description's DSP ROM: 1, or 0
    // with nothing changed (no IC or DSP information, an unreadable or bad file).
    int LoadDSPHexFile(const std::string& path);
    // Builds the 150-byte file-information block into pbyFileInfo.
    void MakeFileInfo(DWORD value);

    std::string m_strDefaultPackage;
    std::string m_strFileNameForCmd; // the command-mode caller's file name
    int m_bTamberlinFile = 0;
    int m_bSlaveIC = 0;
    int m_nTrimVDD = 0;
    int m_nCurTrimVDD = 0;
    int m_bIspFile = 0; // the file carried an ISP comment
    DWORD m_dwTmpBLSize = 0;
    // The file whose change by another program activating the window asks about, and
    // its time when this window read or wrote it. Both are set together once an open
    // or a save has ended (WatchFile), so a check served while the file is still being
    // opened looks at the file the window held before, never at a half-opened one.
    // An operation's worker sets them (an upload saved or let go of) while the window's
    // thread reads them on activation: both under m_watchLock.
    std::string m_strWatchedFile;
    std::filesystem::file_time_type m_tLastModify{};
    mutable std::mutex m_watchLock;
    void WatchFile(const std::string& path, std::filesystem::file_time_type readAt);
    // A save that wrote the watched file, by any name, is the window's own change: its
    // time is taken, so activation does not offer to reload it.
    void KeepOwnSaveOfWatchedFile(const std::string& saved);
    std::string m_strProductName;
    DWORD m_byFileCode = 0;
    BYTE m_byPassword[6] = {};
    // ---- end of programming files ------------------------------------------------------

    // ---- ROM image, scrambling, converter settings, identification code -----------
    // Start offsets of the image's areas (-1: absent), the voice length placed and
    // the voice bytes cut by the writer's memory.
    struct RomLayout {
        int nCode = -1, nData = -1, nVoice = -1, nOpt = -1;
        int nVoiceLen = 0;
        int nTruncated = 0;
        DWORD dwSize = 0; // the image's length with the checksum word
    };
    // How one image is built besides the IC and the file's areas.
    struct RomBuildOptions {
        DWORD dwWriterType = writer::WRITER_OSTREL;
        DWORD dwFwVer = 0;
        int bSecurityMode = 0;
        int bWithVoice = 0;
        int bAllFixups = 0;     // the current IC's build: every option fix-up, not only the first
        int bVoiceOnlyFile = 0; // a .VOC/.DAT file: the image is the checksum word alone
        DWORD dwSWState = 0;
        int bSwitchTrimIC = 0;
        std::span<const BYTE> bootloader; // joined at the image's start when not empty
        DWORD dwBLSize = 0;               // 0: the IC has no bootloader
    };
    // A .VOC or .DAT file by its name's suffix (never by a folder's name).
    static bool IsVoiceOnlyFileName(const std::string& path);
    static unsigned GetDummySize(unsigned size, unsigned alignment);
    static int CheckEmpty(const WORD* words, DWORD count);
    static DWORD CountROMDataSpace(const _stBODYINFO& body, int bWithVoice, int bSecurityMode,
                                   RomLayout& layout);
    // The whole image of an IC and its file areas; every copy is bounded by both
    // the area and the file buffer, short areas stay 0xFF.
    static std::vector<BYTE> BuildROMImage(const _stBODYINFO& body, const _FILE_BUF& files,
                                           const RomBuildOptions& options, int& truncated);
    // The current IC and the loaded file into pbyROMData; always 1.
    int MakeROMData(int& truncated);
    // Any IC into the caller's buffer (freed with mainui::FreeRecordBuffer); always 1.
    int MakeROMData(int& truncated, _FILE_BUF files, const _stBODYINFO* body, BYTE*& buffer, DWORD& length);
    int CheckIfWriterROMLargeEnough();
    static std::string VoiceRomTruncatedText(DWORD voiceSize, DWORD truncated,
                                             const std::function<std::string(const std::string&)>& translate);
    // Shows the voice truncation warning for the given IC (null: the current one).
    void ShowVoiceRomTruncatedWarning(DWORD truncated, const _stBODYINFO* body);
    // The bootloader size of the current IC in bytes (0 without a bootloader).
    DWORD CurrentBootloaderSize() const;
    // Scrambles `count` little-endian words of `bytes` page by page; never past
    // the count or the buffer.
    static void EncryptRomData(std::span<BYTE> bytes, DWORD count, BYTE promWidth, DWORD pageWords);
    // The scrambled, rotated code area with its checksum word, in a buffer of its own.
    static std::vector<BYTE> EncryptPROM(const _stBODYINFO& body, const _FILE_BUF& files,
                                         std::span<const BYTE> bootloader, DWORD blSize);
    static std::vector<BYTE> EncryptOption(const _stBODYINFO& body, std::span<const BYTE> source);
    // Security mode: sends the scrambled code as flash data; FileBuf's voice pair
    // names the scrambled buffer for the transfer only. The transfer's result.
    int DownloadScrambledCode();
    // Points FileBuf's voice pair at a transfer buffer and puts the file's back on
    // every exit: the file's own voice image is never freed or changed.
    class ScopedVoiceSwap {
    public:
        ScopedVoiceSwap(_GLOBAL_INFO& info, std::vector<BYTE>& transfer);
        ~ScopedVoiceSwap();
        ScopedVoiceSwap(const ScopedVoiceSwap&) = delete;
        ScopedVoiceSwap& operator=(const ScopedVoiceSwap&) = delete;

    private:
        _GLOBAL_INFO& m_info;
        BYTE* m_pOld;
        DWORD m_nOld;
    };
    // The converter texts of 3 V programming for the IC's byProgramSet (none when
    // the voltage is out of range).
    static std::vector<std::string> ICP3VTexts(BYTE byProgramSet);
    // Sets or clears the 3 V bit of the option buffer; nothing out of range.
    static void SetICP3VBit(const _stBODYINFO& body, std::span<BYTE> option, int bSel3V);
    static int CheckFlashType7(const _stISPDATA& isp, int btpEnable);
    // What the bootloader settings do: the result, the refusal's text (empty
    // when none) and the converter texts to write (area 1), in order.
    struct Type7Plan {
        int nResult = 1;
        std::string strError;
        std::vector<std::string> texts;
    };
    struct BootloaderFile {
        int bEnable = 0;
        BYTE byType = 0;
        BYTE byLockAddr = 0;
        BYTE byLockMask = 0;
    };
    // bodyPropertyFlag: the converter's "BodyPropertyFlag" (none when it lacks it);
    // blAddr/blMask: the IC's bootloader lock address and mask.
    static Type7Plan PlanSupportType7(const _stISPDATA& isp, const BootloaderFile& btp,
                                      bool hasBootloaderImage, DWORD writerType,
                                      std::optional<ULONG> bodyPropertyFlag, WORD blAddr, WORD blMask);
    int CheckFlashType7();
    int SupportType7();
    // A converter parameter by name (without case): 1 and its value, else 0.
    int GetDDFParamValue(const std::string& name, ULONG& value);
    int SetICP3V(int bSel3V);
    int TrimVDD3V();
    int TrimICFunction(ULONG& oldValue);
    // Reads "ProgramVDD" and "VerifyVDD": 1 when both are 5.x V.
    int ProgramVDD5V();
    void ResetProgramVdd();
    // Moves "ClockWidth" by the current speed entry's value; 1 when written.
    int ModifyProgSpeed(ULONG& oldClockWidth, int bAdd);
    DWORD m_dwProgramVDD = 0; // high byte volts, low byte tenths
    DWORD m_dwVerifyVDD = 0;
    // The file's encrypted-area block when bFromFile, else the cleared one, to the writer.
    int DownloadEncryptArea(int bFromFile);
    void PutFwVerToIdentifyCode();
    // The encrypted-area block: 34 bytes, cleared (all 0xFF) without a header.
    // Empty when the current burn entry is outside the entries.
    static std::vector<BYTE> BuildEncryptBlock(std::span<const BYTE, 10> reorganization,
                                               std::span<const BYTE, 8> decrypt,
                                               std::span<const DWORD> maxCnts, BYTE burnCnt, BYTE curBurn);
    static std::vector<BYTE> ClearedEncryptBlock();
    static void SetOptBit(std::span<BYTE> option, unsigned word, unsigned firstBit, unsigned count,
                          WORD value, unsigned shift);
    static WORD GetOptBits(std::span<const BYTE> option, unsigned word, unsigned firstBit, unsigned count);
    // Packs up to three code bytes into bits 8-13 of option words 26-29.
    static void SetIdentifyCode(std::span<BYTE> option, std::span<const BYTE> code);
    // The firmware number as the three-byte default code.
    static std::vector<BYTE> FwVerToIdentifyCode(DWORD fwVer);
    // The checksum and verify code of an IC of the general family.
    static void WriteChecksumToOpt(std::span<BYTE> option, WORD checksum);
    static void WriteVerifyCodeToOpt(std::span<BYTE> option, WORD verifyCode);
    // The two-bit kind field of types 26 and 31: 01 kind 0, 10 kind 1, 00 disabled or kind 2.
    static BYTE IdentifyKindBits(int bEnable, int nType);
    static void KindFromBits(BYTE bits, int& bEnable, int& nType);
    // Accepts a code of at most three characters (checked before any narrowing).
    static bool AcceptIdentifyCode(const std::string& text);
    // Up to three code bytes into the low bytes of words 9-11 (type 26) or into
    // word 59 and the low byte of word 60 (type 31); areas under 128 bytes stay.
    static void SetIdentifyCodeType26(std::span<BYTE> option, std::span<const BYTE> code);
    static void SetIdentifyCodeType31(std::span<BYTE> option, std::span<const BYTE> code);
    // The general family's block: code (when bWriteCode), enabled bit, checksum
    // range (0 when none is chosen) and the old-algorithm flag in word 20.
    static void WriteIdentifyGeneral(std::span<BYTE> option, int bEnable, std::span<const BYTE> code,
                                     int bWriteCode, int range, int bOldAlgorithm);
    // The dialog's code text: kept when it has at most three characters, else the
    // code is disabled and "Error Identification Code!" shown. 1 when kept.
    int TakeIdentifyCodeText(const std::string& text, int bEnable, int nType);
    // One write of the identification fields into an IC family's option layout.
    struct IdentifyWrite {
        int bEnable = 0;
        int nType = 0;
        std::span<const BYTE> code;
        int bWriteCode = 0;
        int bWriteChecksum = 0;
        int bWriteVerify = 0;
        int nRange = 0; // 1 Code, 2 Code+Option, 3 Code+Option+Data; 0 none chosen
        int bOldAlgorithm = 0;
        WORD wChecksum = 0;
        WORD wVerifyCode = 0;
    };
    static void WriteIdentifyToOptFor(const _stBODYINFO& body, std::span<BYTE> option,
                                      const IdentifyWrite& write);
    // Writes the code, checksum and verify code of the window into the loaded
    // option buffer for the current IC; when bRefresh refreshes the window and,
    // unless bNoDownload, downloads again (m_multiUI.menuDownload). 0 when the
    // code was refused.
    int WriteIdentifyToOpt(int bCode, int bChecksum, int bVerify, int bRefresh, int bNoDownload);
    // The current IC's image space in pbyROMData, all 0xFF (for a .VOC or .DAT file
    // the checksum word alone); the layout out. The image's size.
    DWORD CreateROMDataSpace(RomLayout& layout, int bWithVoice);
    // Any IC's image space in the caller's buffer (the old one freed with
    // mainui::FreeRecordBuffer), without the file-name rule. The image's size.
    DWORD CreateROMDataSpace(RomLayout& layout, int bWithVoice, const _stBODYINFO& body, BYTE*& buffer,
                             DWORD& length);
    // The bootloader size of the ISP record, or of a bootloader file's block type.
    static DWORD BootloaderSizeOf(const _stISPDATA& isp, int btpEnable, BYTE btpType);
    // Copies at most blSize bootloader bytes over the code area's start (never past
    // it); the bootloader's bytes beyond blSize.
    static int JoinBootloader(std::span<BYTE> code, std::span<const BYTE> bootloader, DWORD blSize);
    // Takes the first blSize bytes (at most the area) off the code area, moves the
    // rest to its start and fills the freed tail with 0x00; the bytes taken.
    static std::vector<BYTE> TakeBootloaderOff(std::span<BYTE> code, DWORD blSize);
    // Joins the loaded bootloader into pbyROMData's code area; excess as JoinBootloader.
    void AddBLToRom(int& excess);
    // After an upload: the bootloader leaves pbyROMData's code area for m_pbyTmpBLBuffer.
    void RemoveBLFromRomData(const RomLayout& layout);
    // Bit n (0 IC name hidden, 1 data encoded, 2 encrypted-area block) of the
    // encrypted file's header flags; 0 without an encrypted file.
    int GetEncodeFlag(int n) const;
    // "RCOUNTDIVIDER" for the writers that divide the RC count; 1 when written.
    int JustRCount();
    // Keeps the hidden switches of the IC in the registry; 1 when it was the last IC.
    int UpdateHideFunctionParam(const std::string& icName, int unused);
    // The engineering switches kept for `icName` when it is the last IC, taken back
    // into the hidden parameters and the IC's record; the protection the user chose
    // (0 or 1) when one was kept.
    std::optional<int> RecallIcSwitches(const std::string& icName);
    // The device data of `icName` (GetDeviceInfo) with the engineering switches the
    // user chose for it: every road that brings an IC back (its selection, a file of
    // it opened, its raw image given an IC) goes through here, so none of them
    // stores fresh values over the kept ones. 0 when the device data failed.
    int DescribeIcWithKeptSwitches(const std::string& icName, ULONG areaMask, const std::string& alias);
    void OnIdentifyCode();
    // ---- Code Edit (command 32848) ----
    // The dialog over a copy of m_oMemBuffer: true when OK gave the edited copy
    // back as the loaded image (the Qt view installs it; none: nothing happens).
    std::function<bool(CMainUI&)> m_codeEditDialog;
    void OnModifyCode();
    void OnReadChecksum();
    // What an uploaded option area says of the identification code and the range.
    struct IdentifyRestore {
        int bEnable = 0;
        int nType = 0;
        std::optional<std::vector<BYTE>> code; // none: the code stays as it is
        int nRange = 0;                        // 1..3; 0 leaves the range buttons
        int bOldAlgorithm = 0;
    };
    static IdentifyRestore ReadIdentifyFromOpt(const _stBODYINFO& body, std::span<const BYTE> option);
    // Main window only: the code and the range and algorithm controls from the
    // loaded option area (after an upload).
    void RestoreIdentifyFromOpt();
    // ---- end of ROM image, scrambling, converter settings, identification code ----

    // ---- download, upload and the firmware check ----------------------------------
    void OnMenuDownload();
    // "Open and Download": the open command, then the download of what it opened.
    void OnOpendownload();
    // The automation front ends' download; for the main window the worker's start.
    int OnMenuDownloadEx();
    // The download sequence: 1 only when the writer accepted all of it.
    int OnDownload();
    // Tells the operation layer that a download is asked for on writer number `writer`
    // (0: the current one; DOWNLOAD_NO_WRITER_REACHED; DOWNLOAD_WRITER_NOT_YET_KNOWN
    // before the writer is reached, named by a later call): until one is sealed, no chip
    // operation acts on that writer's image. The poll must not be in the layer. True once
    // the layer holds the download's start or mark.
    bool AskForDownload(int writer);
    // The same for the current writer, with the poll held out of the layer meanwhile.
    void NoteDownloadAsked();
    int CheckThisWriterSupportThisIC();
    void ShowProgramVDDMsg();
    void ShowIRCMsg();
    int Type20or21();
    void CheckOption3V();
    void ShowSpecialICWarn(const std::string& name);
    // The package area to a Kestrane (the slave's when bSIP); 1 when sent or not needed.
    int DownloadASICData(BYTE* block, DWORD size, bool bSIP);
    // 1 when the writer's firmware may be used now (or after an accepted update).
    int CheckFWUpdate(int bAsk);
    void OnToolFwUpdate();
    // Whether the outside firmware updater runs (the window is hidden meanwhile).
    bool FirmwareUpdaterRunning() const { return m_bFwUpdaterRunning.load(); }
    void OnMenuUpload();
    int OnMenuUploadEx();
    int OnUpload();
    unsigned UploadFileType();
    // The extension an upload is saved with when no name gives one: the held IC's
    // own file type (".V61" for the voice chip, whose record file the console
    // cannot download under its usual package names).
    std::string UploadFileExt() const;
    // Uploaded data left unsaved: the IC's name and kind, without a folder, which no
    // save writes without asking for a name (IsUntitled).
    std::string UntitledUploadName(const _stBODYINFO& body) const;
    void KeepUploadUntitled(const _stBODYINFO& body);
    bool IsUntitled() const;
    std::string m_strUntitledFile;
    unsigned UploadFile();
    unsigned UploadASICData();
    unsigned UploadAutocommand();
    unsigned UploadSpecialData();
    unsigned UploadDDFAndRC();
    // 0 when the image could not be taken; `transferFailure` then holds the code of a
    // transfer that failed (0 when the image itself was wrong).
    int LoadROMData(int& truncated, int* transferFailure = nullptr);
    // 1 when the block's last two bytes (low byte first) negate the byte sum before them.
    static int CheckROMChecksum(const BYTE* block, DWORD length);
    // The voice ROM of a DSP IC as the driver file's section "DSP" describes it.
    struct DSPINFO {
        struct BLANK {
            DWORD dwBlankStartAddr = 0;
            DWORD dwBlankEndAddr = 0;
        };
        DWORD dwRomStartAddr = 0;
        DWORD dwRomSize = 0;
        DWORD dwVerAddr = 0;
        DWORD dwVerOptAddr = 0;
        DWORD dwLockAddr = 0;
        DWORD dwLockBit = 0;
        std::vector<BLANK> blankArray;
        int bBigEndian = 0;
    } m_dspInfo;
    // Fills m_dspInfo for the current IC from the driver file; 0 when it has none.
    int LoadDspInfo();
    // One IC's "DSP" value: six numbers, then "{" and blank-range pairs, the last
    // end closed by "}" and followed by the byte-order flag. 0 for an empty value.
    static int ParseDspInfo(std::string text, DSPINFO& info);
    // The device-data builders the download and upload call (LoadDDF, GetDeviceInfo
    // when unset); tests may replace them.
    struct DeviceDataHooks {
        std::function<int(int bMustGetRC)> loadDDF;
        std::function<int(const std::string& ic, ULONG areaMask, const std::string& alias)> getDeviceInfo;
    } m_deviceData;
    // GetDeviceInfo(ic, 0, "") and LoadDDF(0) as the operations call them: through
    // the hooks above when a test set them.
    int DeviceInfoOf(const std::string& ic, ULONG areaMask = 0, const std::string& alias = "") {
        return m_deviceData.getDeviceInfo ? m_deviceData.getDeviceInfo(ic, areaMask, alias)
                                          : GetDeviceInfo(ic, areaMask, alias);
    }
    int BuildDeviceDescription() { return m_deviceData.loadDDF ? m_deviceData.loadDDF(0) : LoadDDF(0); }
    int m_bIgnoreSelPack = 0;
    int m_CustomizedFW = 0;
    DWORD m_dwTmpSizeOfDat = 0;
    std::string m_strCustomMcuName;
    std::atomic<bool> m_bFwUpdaterRunning{false};
    std::jthread m_fwUpdateWaiter;
    // ---- end of download, upload and the firmware check ---------------------------
    // ---- opening programming files and the device data ------------------------------
    // Opens a programming file into the window: 1, or 0 after the failure was
    // reported and the window emptied. icName serves .V61 files only; removeFlags
    // drop areas after reading (bit 0 code, 1 option, 2 data, 3 voice); bKeep
    // leaves the shared record and the file name alone.
    int OpenMainFile(const std::string& path, const std::string& icName, int bCheckExist, DWORD removeFlags,
                     int bKeep);
    void OnOpenFile();
    int OpenFile(int type);
    void OpenMRUFile(int index);
    // After an open of `path` (opened: its result): its time on disk, against which the
    // next activation asks about a change, and `shown` as the file the window shows.
    void NoteOpenedFile(const std::string& path, int opened, const std::string& shown);
    // The recent-file commands (ID_FILE_MRU_FILE1..4).
    void OnFileMRU(UINT command);
    LRESULT OnFileReload(WPARAM wParam, LPARAM lParam);
    // Applies the IC named in the list (or m_strFileTypeForCmd) to a loaded raw image.
    int OnCloseupCBFileType();
    int OnSelchangeDriver() { return OnCloseupCBFileType(); }
    void OnFileNewRfid();
    void OnFileNew38T6();
    void RemoveRom(DWORD flags);
    void GetBCLInfo(WORD id);
    DWORD LoadBLFile();
    // The device-data step of an IC selection or file opening: 1 or 0.
    int GetDeviceInfo(const std::string& name, ULONG areaMask, const std::string& alias);
    int LoadDDF(int bMustGetRC);
    // Replaces `pbyTrimLDO` by the selected IC's Trim-LDO record when the writer
    // takes one and the IC has a Trim-LDO entry; leaves it null otherwise.
    void MakeTrimLdoRecord();
    int LoadDDFEx(_stBODYINFO*& record, CMemBuffer& images, bool bSIP);
    int MakePartialLockMap();
    int GetIgnoreArray();
    int ModifyWriteICProtect();
    // The code fix of QZ27W5, bounded by the image as well as by `size` words.
    void ModifyForQZ27W5(std::span<BYTE> code, DWORD size);
    // Pads the code image to the current IC's code area (zero-filled) and refreshes FileBuf.
    void PadCodeToIC();
    // Whether a raw image of `length` bytes fits the IC's code area; one that does
    // not is refused with the text of an oversize file.
    bool RawImageFits(const _stBODYINFO& ic, std::size_t length);

    std::vector<_stIGNORE> m_ignoreArray;
    int m_bSel3V = 0;
    int m_bDIP = 0;
    int m_bVoiceHexAdd = 0;
    int m_bHasModifyBodyInfo = 0;
    DWORD m_dwTempBodyROMAddr[4] = {};
    DWORD m_dwTempBodyROMSize[4] = {};
    std::string m_strLastMCUName;    // the IC the package memory belongs to
    std::string m_strFileTypeForCmd; // the IC a console or outside caller applies to a .V61 image
    // ---- end of opening programming files and the device data -----------------------
    // ---- console commands and the outside-program interface (CmdLine*.cpp, WinApp*.cpp) ----
    // Each handler takes its own parameters out of the line and answers 1 or 0
    // after printing why; CMDGetROMChecksum answers the checksum (0 on failure).
    int CMDTestWriter(cmdline::ParamLine& params);
    int CMDDownload(cmdline::ParamLine& params);
    int CMDUpload(cmdline::ParamLine& params);
    int CMDProgramming(cmdline::ParamLine& params, int op);
    int CMDRead(cmdline::ParamLine& params);
    int CMDSetWriter(cmdline::ParamLine& params);
    int CMDAuto(cmdline::ParamLine& params);
    int CMDWriteIC(cmdline::ParamLine& params);
    int CMDReadIC(cmdline::ParamLine& params);
    DWORD CMDGetROMChecksum(cmdline::ParamLine& params);
    int CMDPackageName(cmdline::ParamLine& params);
    int CMDLoadMcuEEPROM(const std::string& path, const std::string& icName);
    int CMDGetWriterNumber(cmdline::ParamLine& params, int& number);
    int CMDGetAndSelectWriter(cmdline::ParamLine& params);
    int CMDParseAndCheckRange(int op, cmdline::ParamLine& params, _CMD_RANGE& range);
    // Writes the checksum report line of `block` to `path` (replacing the file): 1, or 0 after a text.
    int SaveChecksum(std::span<const BYTE> block, const std::string& path);
    static int ChangeBuzzer(int level);
    // Prints one console text (routed by caller type).
    void CmdPrint(const std::string& text);
    // The package list of an IC (the LDO list when it uses LDO).
    static _stPACKLIST* PackListOf(_stBODYINFO& ic);
    DWORD WinAppGetDataFromFile(const std::string& text, DWORD& mask);
    int WinAppDownload(const std::string& text);
    int WinAppAuto(const std::string& text);
    // Why the host's stand-alone sequence may not act on the writer's image, as the
    // window's Program and Verify are refused; nothing when it may.
    std::optional<std::string> HostChipOpRefusal(mainui::ChipOp op) const;
    int WinAppAllAuto(const std::string& text, DWORD& mask);
    int WinAppGetFileData(const std::string& text);
    static int WinAppGetROMRange(std::span<_CMD_RANGE, cmdline::OP_COUNT> ranges, DWORD operations,
                                 DWORD skipKinds, const _stBODYINFO& ic);
    // Sends the stand-alone operation set of the ranges to the writer: 1/0.
    int SendOperationSet(std::span<const _CMD_RANGE, cmdline::OP_COUNT> ranges, const std::string* userData);
    // ---- end of console commands ----

    // ---- IC selection, stage-B, package-area and display-data downloads -------------
    // "Select IC and Process": the IC-selection dialog, then the selection.
    void OnFileIcSelect();
    // 0 failed, 1 done or started (also busy or package dialog cancelled), 2 the IC
    // belongs to another window. Every road that selects an IC by name comes here: the
    // empty file is saved before the writer transfers start, which run on a worker
    // when bRunOnThread.
    unsigned DownloadSelectICData(const std::string& name, int bRunOnThread);
    // The selection with its outcome kept apart.
    enum class IcSelectOutcome { Failed, Started, Busy, Cancelled, OtherWindow };
    IcSelectOutcome SelectIC(const std::string& name, int bRunOnThread);
    void OnSettingSelectpack();
    void OnConvertDip();
    // The check mark of "Convert to DIP".
    int OnUpdateConvertDip() const { return m_bDIP ? 1 : 0; }
    // Whether the connected writer can write the IC protection area.
    int SupportModifyICProtect() const;
    // The writer transfers that finish an IC selection: 1 success, 0 failure.
    unsigned DownloadSelectICStageB();
    // The slave chip of a system in package after the main IC's sequence: its package
    // area, description, RC area, ROM image and automatic command, with p4 for each
    // transfer. The main IC's areas are back in the record afterwards. 1 when the
    // writer took all of them.
    int DownloadSlaveIC(int p4);
    // The writer's display data (mode 0, 1 or 2; burn-count limit of the security block).
    int DownloadLCDData(int mode, DWORD burnCountLimit);
    std::vector<BYTE> m_pbyTmpDDF; // the writer's own description and RC area, kept by mode 0
    std::vector<BYTE> m_pbyTmpRC;
    std::vector<BYTE> m_lcdReadBack; // what the writer reported holding before the last LCD download
    // ---- end of IC selection and stage-B --------------------------------------------
    // ---- command mode: the console's commands (WM_COPYDATA) ------------------------
    // One command of the console: forwarded to another current window, or run on
    // this object's state and image; its result (0xF0000000 as a failed read).
    int OnCopyData(HWND sender, const COPYDATASTRUCT* data);
    // The command itself, with the caller type and its boxes set up (on the
    // operation worker for a command that reaches the writer).
    int RunCopyDataCommand(const COPYDATASTRUCT* data);
    // The poll pass a command that reaches the writer makes first.
    void PollBeforeWriterCommand();
    // The busy text of the window in front, naming the dialog `dialog` it waits on.
    std::string WaitingText(const std::string& dialog) const;
    // Says why a command from outside is refused, where the command's texts go.
    void RefuseCommand(const std::string& why);
    // A download of the changed numbers, when the writer answers that it is idle.
    void DownloadIfWriterIdle();
    // The image area a ROM kind word names: 1 when the kind is known. `capacity`
    // receives how many elements the area's buffer really holds.
    int YelmGetROMInfo(const std::string& kind, DWORD& size, BYTE*& buffer, int& bWord, int& bZeroBlank,
                       DWORD& capacity);
    int YelmModifyROM(std::string text);
    int YelmModifyAllROM(std::string text);
    DWORD YelmReadROM(std::string text);
    DWORD YelmGetFirstEmpty(std::string text);
    int YelmFileCompare(const std::string& fileA, const std::string& fileB);
    // The IC box's entries: the current IC and the ICs its driver may change to.
    std::vector<std::string> IcBoxEntries() const;
    // A console's command runs: a chip operation pumps messages, so another command
    // can arrive in the middle of it and is refused; and nobody is at the window to
    // answer what the command's road would ask (Unattended.h).
    bool m_bInCopyData = false;
    // The window's own step (an open, a selection) waits on its thread for a poll of
    // the writer to end, serving what comes meanwhile: a command served there would
    // act in the middle of the step, which then undoes it. GUI thread only.
    int m_nOwnStepWaits = 0;
    // ---- end of command mode -----------------------------------------------------------

private:
    bool HasUserInterface() const; // the main window owns the user interface
    DWORD CallerType() const { return m_pInfo != nullptr ? m_pInfo->dwCallerType : CALLER_TYPE_UI; }
    // Runs fn on the window's thread (at once when there is no window or it is this thread).
    void OnUiThread(const std::function<void()>& fn) const;
    // A console command's work and its result: on the window's thread it runs on
    // the operation worker while this thread keeps serving the window.
    int RunServingWindow(const std::function<int()>& work);
    // Starts a button's procedure: at once for the command callers, else on a
    // worker thread unless one runs.
    int StartOperation(int (CMainUI::*procedure)());
    int CommonOperation(unsigned operation);
    // 1 after saying why `op` cannot run on what the window shows, else 0.
    int RefuseChipOp(mainui::ChipOp op);
    // The list says why Program and Verify wait, when they do.
    void SayWhyChipOpsWait();
    // Program's temperature, erase, RC and LDO steps: the first failure's result,
    // 0 to program, or nothing when Program must end without counting.
    std::optional<int> RunPreProgramSteps();
    void FinishOperation() { m_bProgCmdToken.store(0); }
    int BindFailure(int stringId, const char* caption = "Error");
    void UnloadLibraries();
    void SendSelf(WPARAM code, const std::string& text);
    mainui::UiStateSnapshot Snapshot() const;
    // Waits, serving this thread's messages, until the poll thread has ended.
    void WaitForPoll();
    // The image area a command-mode ROM command works on.
    struct YelmRom {
        DWORD size = 0;         // the IC's area, in elements
        BYTE* buffer = nullptr; // the image buffer
        DWORD capacity = 0;     // the elements the buffer really holds
        int bWord = 0;          // 16-bit elements
        int bZeroBlank = 1;     // a blank element reads 0 rather than all ones
        std::string_view word;  // the kind's own word, which refusals name
    };
    // The area a ROM kind word names: none without an IC, and none after the
    // "Invalid ROM Type !" box for a word that names no area (or the missing kind's
    // text for none at all).
    std::optional<YelmRom> YelmArea(const std::string& kind);
    // A typed field of a ROM command: its number, or none after the text that names
    // the field, the kind and what was typed. A number beyond 32 bits reads as the
    // largest, which the range check refuses with the range's text.
    enum class YelmField { Address, Value };
    std::optional<DWORD> YelmNumber(YelmField field, const YelmRom& rom, const std::string& text);
    // The area and element of "kind=address[:value]" (the value 0 without the colon):
    // none also, after the "Invalid address or value !" box, for an area the buffer
    // does not hold whole, an address beyond the area or a value above 16 bits.
    std::optional<YelmRom> YelmElement(std::string text, DWORD& address, DWORD& value);
    void YelmError(const char* text);      // translated
    void YelmSay(const std::string& text); // already translated and filled

    // ---- the named steps of the download, the IC selection and the file opening ----
    // How a step stops its sequence: the message that the sequence's one exit shows
    // (none when the step showed its own or the user cancelled).
    struct StepStop {
        int id = 0;       // a string-table id; 0 when `text` is the message
        std::string text; // shown when id is 0; empty: nothing is shown
        const char* caption = "Error";
        bool cancelled = false; // the user cancelled before anything reached the writer
    };
    using StepResult = std::optional<StepStop>; // empty: the sequence goes on
    void ShowStop(const StepStop& stop);
    // The converter's ModifyInfo, when the converter is loaded.
    void ModifyDescription(const std::string& text, int area);
    // Whether 3 V programming may be offered for the IC on this writer.
    bool Selectable3V(const _stBODYINFO& body);
    // Security mode: the data areas move down by DataSize1 and the description
    // carries `deviceName`.
    void MoveDataAddressesForSecurity(const std::string& deviceName);
    // The device description, its temperature calibration and the Trim-LDO record.
    StepResult BuildDeviceData();
    // m_bSwitchTrimIC from the converter's oscillator-trim switch.
    void ReadTrimIcSwitch();
    // The download's steps, in the order the worker runs them.
    struct ConverterUndo; // the download's own converter settings, taken back
    void FixUpFileForDownload();
    StepResult AskDownloadPackage(const _stBODYINFO& body);
    // Whether the next download of the window asks the user for the package.
    bool DownloadAsksPackage() const;
    // The download's package question; false when the user cancelled it, true when the
    // answer was taken.
    bool RunDownloadPackageDialog(bool canSel3V);
    // The package of a command-mode download, which nobody is asked for (Unattended.cpp).
    StepResult TakeUnattendedPackage(_stBODYINFO& ic);
    // After a command-mode upload: the package the writer held stands for its data.
    void KeepUploadedPackage();
    StepResult CheckWriterTakesIc();
    void DefaultIdentifyCode(const _stBODYINFO& body);
    StepResult CheckIcNeedsRecentWriter();
    bool PutBodyPropertyFlags(const _stBODYINFO& body);
    StepResult AdjustConverterForDownload(ConverterUndo& undo);
    StepResult CheckBuiltDescription();
    void TakeBackBuildSettings(ConverterUndo& undo, const _stBODYINFO& body);
    void MakeDownloadAutoCommand(const _stBODYINFO& body);
    int TransferDownload(const _stBODYINFO& body, bool cloneRequest, int p4, int p5);
    // The IC selection's steps, in the order it runs them.
    void PrepareIcSelection(const std::string& name, int bRunOnThread);
    StepResult MakeIcCurrent(const std::string& name, int bRunOnThread);
    void RecallIcPackage(_stBODYINFO& ic);
    StepResult DescribeSelectedIc(const std::string& icName);
    void MakeEmptyImages(const _stBODYINFO& body);
    std::optional<IcSelectOutcome> SettleSelectionPackage(_stBODYINFO& body, int bRunOnThread);
    void AdaptSelectionDescription(const _stBODYINFO& body);
    StepResult BuildSelectionDescription(const _stBODYINFO& body);
    void NameSelectionFile(const _stBODYINFO& body, const std::string& icName);
    void KeepSelectionFile();
    void ShowUndownloadedSelection(const _stBODYINFO& body, const std::string& icName);
    IcSelectOutcome StartSelectionStageB(int bRunOnThread);
    // The file opening's steps. How a step of it ended: done, failed after showing its reason,
    // or failed with the open's common report (given or left out).
    enum class OpenRead { Done, Shown, Invalid, Unreadable };
    int ResetWindowForOpen(const std::string& path, int bKeep);
    OpenRead ReadOpenedRecords(const std::string& path, int code);
    OpenRead ReadOpenedVoice(const std::string& path, bool commandCaller);
    OpenRead ReadOpenedV61(const std::string& path, const std::string& icName, bool commandCaller);
    OpenRead FinishOpenedImages(const std::string& path, DWORD removeFlags, int bKeep, bool v61Later);
    void SettleOpenedIc(_stBODYINFO& ic);
    // The record file's reading, a record at a time.
    struct RecFileRead; // what the reading carries from record to record
    bool TakeHeadRecord(const CMemRecord& record, _stBODYINFO*& body, CMemBuffer& image, int bMainFile,
                        RecFileRead& read);
    bool PlaceDataRecord(const CMemRecord& record, CMemBuffer& image, int bMainFile, RecFileRead& read);
    void TakeCommentRecord(const CMemRecord& record, CMemBuffer& image, RecFileRead& read);
    void FinishMainFileRead(CMemBuffer& image, bool ispFile);
    // ---- end of the named steps ----

    std::string m_strSPCDefaultPath; // "spc.tmp" in the private temporary folder
    tessaro::CNullWindow m_nullView;
    tessaro::CUiWindow* m_pView; // the null view for the window-less object
    bool m_bWindowless;
    HWND m_hWnd = nullptr;
    std::thread::id m_uiThread;
    std::atomic<bool> m_bQuit{false};
    std::thread m_pollThread;
    std::atomic<bool> m_bPollAlive{false};
    std::thread m_opThread;
    std::atomic<bool> m_bOpAlive{false};
    // Held while the record's IC is replaced or freed, and by readers outside the
    // worker that replaces it.
    mutable std::mutex m_icLock;
    // The object is being destroyed (GUI thread only): neither a poll tick nor a step
    // a worker posted before it ended starts new work while the workers are joined.
    bool m_bEnding = false;
};

namespace mainui {

// The buffers of the shared record's pointer fields: zero-filled on allocation
// and freed by one function, so every party frees them alike. The record is
// packed: its fields are read and written by value, never through references.
BYTE* NewRecordBuffer(DWORD length);
void FreeRecordBuffer(BYTE* buffer);

} // namespace mainui
