// The rules of the "Update F/W" dialog without a window: what the writer runs and
// what it should run, the revision notes, and the update itself - invalidate,
// erase, write, read back, validate, wait for the restart, then give the writer
// back its display data and the selected IC's device data.
//
// The controller owns a platform window handle on the thread that builds it (the
// user-interface thread). The update runs on a std::thread that reaches that
// thread only through synchronous window messages, so every change of `m_state`
// happens there. While it runs, the dialog is the application's and the writer
// library's message window; both go back to the main window on every path.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/AppWindow.h"
#include "tessaro/settings/FWUpdateState.h"
#include "writer/protocol/WriterModels.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct _GLOBAL_INFO;
class CTessaroApp;
class CMainUI;

namespace fwupdate {

inline constexpr char kTitle[] = "Update F/W";
inline constexpr char kTextOpenRevisedFailed[] = "Open revised file failed!";
inline constexpr char kTextOldHardware[] = "The hardware can't use the old version of FW";
inline constexpr char kTextNoFwFile[] = "ERR_0040: No F/W File found in directory \"WriterFW\"";
inline constexpr char kTextNoLcdFile[] = "ERR_0040: No F/W File found in directory \"LCDData\"";
inline constexpr char kTextNotSupported[] = "This IC is not supported now by the current software version!";

// Progress positions of the write sequence, in the order they are set.
inline constexpr int kPosStart = 0;
inline constexpr int kPosSignatureErased = 1;
inline constexpr int kPosBootLoader = 10;
inline constexpr int kPosErased = 40;
inline constexpr int kPosWritten = 85;
inline constexpr int kPosCompared = 90;
inline constexpr int kPosSigned = 91;
inline constexpr int kPosDone = 100;

// What the update needs of the main window beside the application object: its
// writer (through the writer library's FunOperate only), its firmware status
// reads, its poll, and what it restores after an update. A test double stands at
// this seam; FWUpdateHostFor binds the real main window.
struct FWUpdateHost {
    _GLOBAL_INFO* info = nullptr;
    std::function<int(unsigned op, int p1, int p2, int p3, int p4, int p5)> funOperate; // 0 on success
    std::function<DWORD(DWORD writerType)> checkFWStatus;
    // bShowMsg 0: a failure is not reported.
    std::function<int(int& bInApp, DWORD& fwId, bool bShowMsg)> inAppStatus;
    std::function<DWORD()> reconnect;
    std::function<void()> killPoll; // returns once no poll runs
    std::function<void()> restartPoll;
    std::function<int(const BYTE* block, DWORD length)> checkROMChecksum; // 1 when the sum holds
    // The main window as the message window, and the writer library's message window.
    tessaro::CUiWindow* mainWindow = nullptr;
    std::function<void(HWND)> setWriterMsgWnd;
    // After an update.
    std::function<int(int mode, DWORD burnCountLimit)> downloadLCDData; // 1 on success
    std::function<void(const std::string& ic)> selectIC;                // without a worker
    std::function<int()> hasFileOpened;
    std::function<void(int)> setHasFileOpened;
    std::function<void(const std::string& path)> openMainFile;
    std::function<void(int)> setSlaveIC;
    std::function<int(const std::string& ic)> getDeviceInfo; // 1 on success
    // After a failed getDeviceInfo: whether its slave chip's step said why itself
    // (the slave file it names), so that no second text follows.
    std::function<bool()> slaveFailureShown;
    std::function<void()> initToEmptyUI;
    // Moves the writer's own description and RC area that the LCD download kept
    // into the record (its old buffers freed); false when nothing usable was kept
    // (a description whose length word is not its size), and the record's are
    // left as they are.
    std::function<bool()> installKeptDeviceData;
    // Builds the selected IC's own description, RC area and partial-lock map into
    // the record: for a writer that lost its own in the update. 1 on success.
    std::function<int()> loadDeviceData;
};

FWUpdateHost FWUpdateHostFor(CMainUI& ui);

class CFWUpdateDlg final : public tessaro::CUiWindow {
public:
    // Builds the dialog's message window on the calling thread.
    CFWUpdateDlg(CTessaroApp& app, FWUpdateHost host);
    ~CFWUpdateDlg() override;
    CFWUpdateDlg(const CFWUpdateDlg&) = delete;
    CFWUpdateDlg& operator=(const CFWUpdateDlg&) = delete;

    void SetCloseAfterUpdaterOK() { m_bForce = 1; }

    // Fills the rows and the revision text: 1 when the dialog is to be shown; 0
    // when it ended at once (its result is IDCANCEL).
    int OnInitDialog();
    // Start: the checks of the files and the firmware, then the update thread.
    void OnStart();
    // Quit: ends the dialog with IDCANCEL unless the update runs.
    void OnExit();

    int CheckResetOK(DWORD expectedType);
    int GetCurLCD(DWORD& ver);
    int UpdateGPUList(DWORD nfw, int bInApp, int bTrimLDO);
    void UpdateRevisedList(const std::string& path);

    bool Ended() const { return m_nResult != 0; }
    int Result() const { return m_nResult; }
    bool Running() const { return m_bRunning.load(); }
    // Serves this thread's messages until the update thread has ended, then joins it.
    void WaitForUpdate();

    // The screen changed (on the user-interface thread); the dialog ended.
    std::function<void()> onChanged;
    std::function<void(int result)> onEnd;

    // CUiWindow: the message window the writer texts go to.
    HWND GetSafeHwnd() const override { return m_hWnd; }
    std::string GetWindowText() const override { return kTitle; }
    void SetWindowText(const std::string&) override {}
    std::vector<tessaro::UiControl> GetChildControls() const override { return {}; }
    std::string GetDlgItemText(int id) const override;
    void SetDlgItemText(int id, const std::string& text) override;
    tessaro::CMenuModel* GetMenu() override { return nullptr; }

    FWUpdateState m_state;
    DWORD m_dwCurFWVer = 0;
    int m_bFwTypeChange = 0;
    int m_bForce = 0;
    std::string m_sFWFile;
    std::string m_sLCDFWFile;
    int m_bCustomized = 0;
    // The firmware chosen when the rows were filled; Start uses it as it is.
    WORD m_wNewFW = 0;
    DWORD m_dwWriterType = writer::WRITER_OSTREL;

private:
    void UpdateFWProcess();
    // `status` is the firmware check the update started from: only the questions
    // lie between it and the update, so the writer is not asked again.
    int SubFWUpdate(DWORD writerType, DWORD status, const std::string& file);
    // Gives the writer back its LCD data and the selected IC's data; an IC whose data
    // cannot be built again empties the main window instead.
    void RestoreAfterUpdate();
    void EndUpdate(bool failed);

    // Runs fn on the dialog's thread and waits for it.
    void OnUi(const std::function<void()>& fn);
    void SetPos(int pos);
    void UpdateUI(int bBusy);
    void Message(int id, const std::string& suffix = "");
    int YesNo(int id);
    void End(int result);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    CTessaroApp& m_app;
    FWUpdateHost m_host;
    HWND m_hWnd = nullptr;
    int m_nResult = 0;
    std::thread m_worker;
    std::atomic<bool> m_bRunning{false};
};

} // namespace fwupdate
