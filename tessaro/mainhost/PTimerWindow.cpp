/*
 * Runs the window for one chip whose option bytes are edited in an option table. Its commands come
 * from the view's controls and menu, from WM_COPYDATA console commands and from writer messages
 * posted as WM_FUN_MESSAGE. The writer operations go through Impl::Start: for the window's own
 * buttons it runs them on a worker thread, and for command callers it waits for their result,
 * while the busy token m_bProgCmdToken keeps a second operation out. The main window's shared
 * record carries data between the table, files and the writer; that record holds the current IC,
 * the data buffer and the software state m_dwSWState. OptionToData and DataToOption convert the
 * table to that buffer and back, and view updates go through OnGui so they run on the window's
 * thread.
 */
#include "tessaro/settings/PTimerWindow.h"

#include "common/CmdModeCodes.h"
#include "common/Finally.h"
#include "common/GlobalInfo.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/ViewRules.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/resources/StringTable.h"
#include "tessaro/settings/GlobalBlocks.h"
#include "tessaro/settings/OpnFile.h"
#include "tessaro/settings/PTimerOptionTable.h"
#include "tessaro/settings/PTimerSetWriter.h"
#include "writer/brisalt/Brisalt.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace ptimer {

namespace {

// The body type that marks an IC as this window's own. DownloadSelectICData and TakeUpload hand
// any IC of another type back to the main window.
constexpr DWORD kPTimerBodyType = 7;
// The file name a new file gets in the user's data folder (InitToEmptyUI). IsUntitled treats the
// resulting path as no name, so Save asks for one.
constexpr char kUntitled[] = "Untitle.OPN";
// Shown to a command caller whose Save meets a file with no name, since a command caller gets no
// Save As dialog.
constexpr char kNoNameYet[] = "The file has no name yet: save it under a name !";

// The converter's record builder as the bound export is typed.
using MakeROMRangedFormatFn = ULONG (*)(BYTE romType, int enable, BYTE* buf, WORD bufLen);
// Passed as the area argument when Set Writer asks the converter for its record.
constexpr BYTE kConverterDataArea = 3;

using quillon::Finally;

// The controls whose enabling follows the window's state, pushed to the view.
constexpr int kEnablingIds[] = {
    IDC_PT_BLANK,      IDC_PT_PROGRAM,       IDC_PT_VERIFY, IDC_PT_LOCK,        IDC_PT_READ,
    IDC_PT_SET_WRITER, IDC_PT_AUTO,          IDC_PT_RESET,  ID_PT_FILE_OPEN,    ID_PT_FILE_SAVE,
    ID_PT_FILE_SAVEAS, ID_PT_FILE_IC_SELECT, ID_PT_UPLOAD,  ID_PT_OPENDOWNLOAD, ID_PT_DOWNLOAD,
};

} // namespace

// The window's state as shared between the GUI thread and the worker. The atomics are read and
// written from both threads, while inCommand, title and texts are touched only on the GUI thread.
struct C38T6::Impl {
    explicit Impl(C38T6& window) : w(window) {}

    C38T6& w;
    // The single worker thread and whether it still runs. JoinWorker waits for it, and the
    // destructor does so before anything else is torn down.
    std::thread worker;
    std::atomic<bool> workerAlive{false};
    std::atomic<bool> accessing{false}; // a writer operation of this window runs
    // 1 once the table's choices changed after the last open, save or new file, so
    // SaveIfHasModified asks before they are lost.
    std::atomic<int> modified{0};
    // 1 when the chip's device information could not be loaded. It feeds the enabling, and it
    // keeps OpenOPN from showing an invalid-file error on top of the driver error.
    std::atomic<int> loadDriverFail{0};
    // 1 once the writer holds the Auto programme built from the boxes. A changed box, a changed
    // option, or a poll that finds the options gone clears it.
    std::atomic<int> hasSetWriter{0};
    // Counts the changes of the Auto boxes: a Set Writer holds the writer to the boxes
    // it read only when none changed while it ran.
    std::atomic<int> autoSettingChanges{0};
    // Set once the window hands back to the main window or exits. OnInitDialog checks it after
    // running the pending operation.
    std::atomic<bool> ended{false};
    bool inCommand = false;   // a console command runs (GUI thread only)
    std::string untitledName; // the name a new file gets, which Save never writes unasked
    // Taken when Impl is built inside the window's constructor, so Start can tell whether a
    // command came in on the window's own thread.
    const std::thread::id guiThread = std::this_thread::get_id();
    // What the view shows, kept for the application's reads (GUI thread only).
    std::string title;
    std::map<int, std::string> texts;

    CTessaroApp& App() const { return *w.m_main.m_pApp; }
    _GLOBAL_INFO& Info() const { return *w.m_main.m_pInfo; }
    // Without the shared record the caller counts as the user interface, so Start then runs the
    // work on the worker.
    DWORD CallerType() const { return w.m_main.m_pInfo != nullptr ? Info().dwCallerType : CALLER_TYPE_UI; }
    // Loads the resource string for `id` and passes it through the application's translation.
    std::string Text(int id) const {
        return App().LoadLocalString(std::string(tessaro::LoadStringResource(id)));
    }

    // ---- threads --------------------------------------------------------------------------
    void OnGui(const std::function<void()>& fn) const { platform::RunOnWindowThread(w.m_hWnd, fn); }
    void JoinWorker() { tessaro::JoinWindowWorker(worker, workerAlive); }
    // Gives the busy token back. Every worker path ends with it, either here or inside the main
    // window's routines.
    void Release() { w.m_main.m_bProgCmdToken.store(0); }
    // The entry's layer: command callers wait for the worker's result and are
    // refused (0) while an operation runs; the window's own buttons start it on the
    // worker thread and a click while one runs does nothing (1). `taken`: the
    // caller already holds the busy flag. The worker releases it on every path.
    int Start(std::function<int()> work, bool taken = false) {
        // For buttons the worker is started and 1 answers at once, so the caller never sees the
        // operation's own result.
        if (CallerType() == CALLER_TYPE_UI) {
            tessaro::StartWindowWorker(w.m_main.m_bProgCmdToken, worker, workerAlive, std::move(work), taken);
            return 1;
        }
        // With `taken` the caller already claimed the token (Set Writer claims it before building
        // its block), so it is not claimed a second time.
        if (!taken && !tessaro::ClaimBusyToken(w.m_main.m_bProgCmdToken))
            return 0;
        // A console command reaches this window on its thread: the work runs on the
        // worker while the window goes on painting and answering.
        if (std::this_thread::get_id() == guiThread)
            return tessaro::RunWorkerServing(worker, workerAlive, std::move(work));
        // Off the GUI thread the work runs on the calling thread itself, and its result goes back
        // directly.
        return work();
    }

    // ---- the window's state ----------------------------------------------------------------
    Enabling CurrentEnabling() const {
        // Built again on each call from the live state and the poll's connection flags, so the
        // enabling always follows the latest values.
        return EnableMenuAndOp({
            .state = App().m_dwSWState,
            .hasSetWriter = hasSetWriter.load() != 0,
            .connected = App().m_bIsConnect != 0,
            .writerInitialising = w.m_main.m_bWriterIsUnderInitial != 0,
            .loadDriverFail = loadDriverFail.load() != 0,
        });
    }
    bool IsEnabled(int id) const {
        const Enabling e = CurrentEnabling();
        const bool idle = !accessing.load();
        // Writer commands also need the window idle. File Open, Save and Save As follow the
        // enabling alone, Reset needs only idle, and any id not listed stays enabled.
        switch (id) {
        case IDC_PT_BLANK:
            return idle && e.blankCheck;
        case IDC_PT_LOCK:
            return idle && e.lock;
        case IDC_PT_READ:
            return idle && e.read;
        case IDC_PT_PROGRAM:
            return idle && e.program;
        case IDC_PT_VERIFY:
            return idle && e.verify;
        case IDC_PT_SET_WRITER:
            return idle && e.setWriter;
        case IDC_PT_AUTO:
            return idle && e.autoRun;
        case IDC_PT_RESET:
            return idle;
        case ID_PT_FILE_OPEN:
            return e.open;
        case ID_PT_FILE_SAVE:
            return e.save;
        case ID_PT_FILE_SAVEAS:
            return e.saveAs;
        case ID_PT_FILE_IC_SELECT:
            return idle && e.selectIcAndProcess;
        case ID_PT_UPLOAD:
            return idle && e.upload;
        case ID_PT_OPENDOWNLOAD:
            return idle && e.openAndDownload;
        case ID_PT_DOWNLOAD:
            return idle && e.download;
        default:
            return true;
        }
    }
    // EnableMenuAndOp: the view's controls and menu commands from the state.
    void Refresh() {
        // Runs on the window's thread because workers call it too. The option table is locked
        // while the writer is being accessed.
        OnGui([this] {
            for (const int id : kEnablingIds)
                w.m_view.EnableControl(id, IsEnabled(id));
            w.m_view.EnableOptionTable(!accessing.load());
        });
    }
    // UpdateUIWhenAccessWriter: the busy state on or off.
    void Access(bool on) {
        // Stored first so that the Refresh at the end already sees the new busy state in
        // IsEnabled.
        accessing.store(on);
        // The program may not end while this window talks to the writer.
        App().m_bCanCloseProgram.store(on ? 0 : 1);
        w.m_main.UpdateMenuWhenAccessWriter(on ? 1 : 0);
        Refresh();
    }
    void SetTitle(bool withPath) {
        // Without the path, the title shows only the application name with its suffix.
        const std::string text = mainui::ChangeDlgText(withPath ? App().m_strFileName : std::string(),
                                                       App().m_strAPName + kTitleSuffix);
        w.SetWindowText(text);
    }
    void SetMessageLine(const std::string& text) { w.SetDlgItemText(IDC_PT_MESSAGE, text); }
    void ShowError(int id) { App().ShowMsgByID(id, "Error", 1, "", 1, nullptr); }

    // ---- the option bytes --------------------------------------------------------------------
    // The table's choices as the 16 option bytes (read on the GUI thread).
    std::vector<BYTE> TableBytes() {
        std::vector<BYTE> bytes(kOptionDataLen, 0);
        // The table converts on its own thread and writes into `bytes` by reference; the vector is
        // returned after OnGui.
        OnGui([&] { w.m_otOption.DataConversion(1, bytes); });
        return bytes;
    }
    // OptionToData: the table's bytes become the data buffer of the loaded image.
    void OptionToData() {
        CMainUI& m = w.m_main;
        // Replaces the main window's data buffer and its length with the table's bytes, then
        // redraws the main window's buffer views. Download and SaveOPN call this first when they
        // convert.
        m.m_oMemBuffer.m_pMemData = TableBytes();
        m.m_oMemBuffer.m_nLenData = kOptionDataLen;
        m.RefreshFileBufViews();
    }
    // DataToOption: the bytes become the table's choices; false for fewer than 16
    // bytes (an upload that brought less is no option data).
    bool DataToOption(std::span<BYTE> bytes) {
        bool ok = false;
        OnGui([&] {
            // The table converts only when at least kOptionDataLen bytes came, and only a
            // successful conversion redraws the options.
            ok = bytes.size() >= kOptionDataLen && w.m_otOption.DataConversion(0, bytes) != 0;
            if (ok) {
                w.m_otOption.UpdateOption();
                w.m_view.ShowOptions();
            }
        });
        return ok;
    }
    std::span<BYTE> DataBuffer() const {
        const _FILE_BUF f = Info().FileBuf;
        // A view into the shared record's data buffer, empty when there is none. It stays valid
        // only while that buffer is not replaced.
        return f.pBufOfDat != nullptr ? std::span<BYTE>(f.pBufOfDat, f.nSizeOfDat) : std::span<BYTE>();
    }
    void ResetOptions() {
        OnGui([this] {
            w.m_otOption.ResetOption();
            w.m_view.ShowOptions();
        });
    }

    // ---- the main window's device data -----------------------------------------------------
    int GetDeviceInfo(const std::string& name) { return w.m_main.DeviceInfoOf(name); }
    int LoadDDF() { return w.m_main.BuildDeviceDescription(); }
    // Makes `name` the current IC of the database and the shared record.
    _stBODYINFO* SelectBody(const std::string& name) {
        CMainUI& m = w.m_main;
        if (m.m_pBodyInfo == nullptr || m.m_pInfo == nullptr)
            return nullptr;
        // Looked up by name in the IC database. If no IC has that name, null returns before
        // SetCurrentIc, so the current IC stays as it was.
        auto* body = static_cast<_stBODYINFO*>(m.m_pBodyInfo->GetBodyInfoFromNameEx(name, 0, 0));
        if (body == nullptr)
            return nullptr;
        m.SetCurrentIc(body, &m.m_stISP);
        return body;
    }
    // The chip's device information: loadDriverFail follows it.
    bool PrepareChip() {
        // Both the database lookup and the device information of kPTimerIcName must succeed.
        const bool ok = SelectBody(kPTimerIcName) != nullptr && GetDeviceInfo(kPTimerIcName) != 0;
        loadDriverFail.store(ok ? 0 : 1);
        return ok;
    }
    // One writer call with the poll stopped around it.
    int Operate(unsigned fun, int p2) {
        CMainUI& m = w.m_main;
        // Answers -1 when no writer entry is bound. Otherwise the poll timer is stopped for the
        // call and started again after it, whatever the call returned.
        if (m.FunOperate == nullptr)
            return -1;
        m.MyKillTimer();
        const int r = m.FunOperate(fun, p2, 0, 0, 0, 0);
        m.MySetTimer();
        return r;
    }
    // The writer's display data, then the chip's description and image as one
    // sequence, with the poll stopped around them. The display step describes the
    // display controller to the converter and the shared record, so the chip is
    // described again after it and `image` builds the chip's image. 0 for success.
    int DownloadWithDisplayData(const std::function<void()>& image) {
        CMainUI& m = w.m_main;
        const _stBODYINFO* body = Info().pBody;
        // The current IC's name is taken before the display step changes the shared record, so the
        // chip can be looked up and described again afterwards.
        const std::string name = body != nullptr ? std::string(body->szBody) : std::string();
        m.MyKillTimer();
        // Finally restarts the poll on every return below, failures included.
        const Finally poll([&m] { m.MySetTimer(); });
        // Display data goes first, and a failure here returns before the chip's image is touched.
        if (!m.DownloadLCDData(0, 10))
            return -1;
        if (name.empty() || SelectBody(name) == nullptr || !GetDeviceInfo(name) || !LoadDDF()) {
            ShowError(IDS_DOWNLOAD_DRIVER_FAILED);
            return -1;
        }
        // The chip's package area goes ahead of the sequence, as the main window's
        // download sends it: a standard writer's upload reads the package back and
        // refuses what it holds without one.
        _GLOBAL_INFO& g = Info();
        // The package buffer is taken out of the shared record, which is cleared before `image`
        // runs. The unique_ptr now owns the buffer and frees it with mainui::FreeRecordBuffer on
        // every return, whether it was sent or not.
        std::unique_ptr<BYTE[], void (*)(BYTE*)> packageArea(g.pbyTempBuf, mainui::FreeRecordBuffer);
        // The length is kept only when there was a buffer; with none, no package data is sent.
        const DWORD packageLen = packageArea ? g.dwTempBufLen : 0;
        g.pbyTempBuf = nullptr;
        g.dwTempBufLen = 0;
        image();
        if (packageArea && !m.DownloadASICData(packageArea.get(), packageLen, false))
            return -1;
        // The whole sequence goes down in one call, and the writer's result (0 for success) is
        // returned as it is.
        return m.FunOperate != nullptr ? m.FunOperate(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL, 0, 0, 0, 0) : -1;
    }
    // MakeROMData and then MakeFileInfo build the image and its file information from the current
    // IC's data, in that order.
    void BuildImage() {
        int truncated = 0;
        w.m_main.MakeROMData(truncated);
        w.m_main.MakeFileInfo(0);
    }

    // Leaves the operation and its parameter in the main window for it to read, marks this window
    // ended and closes the dialog on the GUI thread.
    void ReturnToMainUI(int op, const std::string& param) {
        w.m_main.m_nMultiUIOp = op;
        w.m_main.m_strMultiUIParam = param;
        ended.store(true);
        OnGui([this] { w.m_view.EndDialog(); });
    }

    // ---- workers ---------------------------------------------------------------------------------
    int OnDownload() {
        Access(true);
        // Access and Release sit in a Finally, so every return below turns the busy state off and
        // frees the token.
        const Finally done([this] {
            Access(false);
            Release();
        });
        if (!LoadDDF()) {
            ShowError(IDS_DOWNLOAD_DRIVER_FAILED);
            return 0;
        }
        // The state drops to nothing-in-writer before the download, so a failed download leaves it
        // there instead of keeping the old options-in-writer state.
        App().m_dwSWState = kStateNothingInWriter;
        // The table's bytes become the data buffer before the image is built from that buffer.
        const int r = DownloadWithDisplayData([this] {
            OptionToData();
            BuildImage();
        });
        if (r != 0)
            return 0;
        App().m_dwSWState = kStateOptionsInWriter;
        return 1;
    }
    int OnUpload() {
        Access(true);
        const int r = w.m_main.OnUpload(); // releases the busy flag itself
        Access(false);
        // Access is already off when TakeUpload runs, so its Refresh shows the controls enabled
        // again.
        return TakeUpload(r);
    }
    // What the main window's upload left (`r` its result): the chip's options go into the
    // table, another IC goes to the main window, and a failed upload empties the window.
    int TakeUpload(int r) {
        const _stBODYINFO* body = Info().pBody;
        // A failed upload, or no current IC afterwards, empties the window; InitToEmptyUI may ask
        // to save first.
        if (r == 0 || body == nullptr) {
            OnGui([this] { w.InitToEmptyUI(); });
            return 0;
        }
        // Another kind of IC was uploaded, so the main window takes it over with OP_PT_UPLOAD.
        if (body->nBodyType != kPTimerBodyType) {
            ReturnToMainUI(OP_PT_UPLOAD, "");
            return 1;
        }
        if (!DataToOption(DataBuffer())) {
            OnGui([this] { w.InitToEmptyUI(); });
            return 0;
        }
        App().m_dwSWState = kStateOptionsInWriter;
        OnGui([this] { SetTitle(true); });
        Refresh();
        return 1;
    }
    // The main window's Read, with its "Auto Upload After Read", uploads what it read
    // (the upload starts from state 0, where a Read leaves 3, or a locked chip's Read the
    // state it found): the window then takes the upload as its own Upload does, so that
    // its table, its file name and what was saved agree.
    int OnRead() {
        const DWORD before = App().m_dwSWState;
        const int r = ChipOperation([](CMainUI& m) { return m.OnRead(); });
        // TakeUpload runs only when the state was not nothing-in-writer before and is
        // nothing-in-writer after. For example, options-in-writer before and nothing-in-writer
        // after goes to TakeUpload, while nothing-in-writer before, or any other state after,
        // returns r.
        if (before == kStateNothingInWriter || App().m_dwSWState != kStateNothingInWriter)
            return r;
        return TakeUpload(r);
    }
    // Blank Check, Program, Verify, Lock and Read: the main window's routine counts,
    // reports and releases the busy flag.
    int ChipOperation(const std::function<int(CMainUI&)>& routine) {
        Access(true);
        // No Finally here: the routine releases the token itself, and Access is turned off once it
        // returns.
        const int r = routine(w.m_main);
        Access(false);
        return r;
    }
    int OnSetwriter(int changesRead) {
        Access(true);
        const Finally done([this] {
            Access(false);
            Release();
        });
        // Sends the quick sequence that OnBtnSetWriterEx put into the shared record. A failure
        // returns 0 and leaves hasSetWriter as it was.
        if (Operate(FUN_DOWNLOAD, DATA_TYPE_QUICK_SEQUENCE) != 0)
            return 0;
        // A box changed meanwhile: the writer holds the programme the boxes showed before.
        if (autoSettingChanges.load() == changesRead)
            hasSetWriter.store(1);
        return 1;
    }
    int OnAuto(bool countProgram) {
        Access(true);
        const Finally done([this] {
            Access(false);
            Release();
        });
        // r == 0 is success. UpdatePC gets that outcome only when Program was checked at the
        // moment Auto was pressed.
        const int r = Operate(FUN_AUTO, 0xFF);
        if (countProgram)
            OnGui([&] { App().UpdatePC(1, r == 0 ? 1 : 0); });
        return r == 0 ? 1 : 0;
    }
    int DownloadSelectICStageB() {
        Access(true);
        const Finally done([this] {
            Access(false);
            Release();
        });
        // Here the image is built from the selected IC's data, not from the table, and the table
        // is reset once the download succeeds.
        if (DownloadWithDisplayData([this] { BuildImage(); }) != 0) {
            OnGui([this] { w.InitToEmptyUI(); });
            return 0;
        }
        App().m_dwSWState = kStateIcInWriter;
        ResetOptions();
        OnGui([this] { SetTitle(true); });
        return 1;
    }
};

// ---- life cycle ------------------------------------------------------------------------------------

C38T6::C38T6(CMainUI& main, PTimerView& view)
    : m_impl(std::make_unique<Impl>(*this)), m_main(main), m_view(view) {
    // Writer messages go to CommMessage and console commands to OnCopyData; every other message
    // answers 0.
    m_hWnd = CreateWindowHandle([this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        switch (msg) {
        case WM_FUN_MESSAGE:
            return CommMessage(wParam, lParam);
        case WM_COPYDATA:
            return static_cast<LRESULT>(static_cast<std::uint32_t>(
                OnCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam))));
        default:
            return 0;
        }
    });
    // The table tells the window of a changed choice by a posted message, and
    // drives the Calibration check box directly.
    m_otOption.SetNotify([this](WPARAM wParam, LPARAM lParam) {
        // Posting rather than calling lets the change reach CommMessage on the window's thread,
        // and only once the handle exists.
        if (m_hWnd != nullptr)
            PostMessage(m_hWnd, WM_FUN_MESSAGE, wParam, lParam);
    });
    m_otOption.SetCalibration([this](bool enable) {
        m_impl->OnGui([&] {
            m_view.EnableControl(IDC_PT_CHK_CALIBRATION, enable);
            // Disabling the Calibration box also unchecks it, so Set Writer does not read a box
            // that cannot be used as checked.
            if (!enable)
                m_view.SetCheck(IDC_PT_CHK_CALIBRATION, false);
        });
    });
    LoadOptionConfig(m_otOption);
}

C38T6::~C38T6() {
    // The worker is joined before the handle is destroyed. The control window goes back to the
    // main window only if it still points here, and the Auto block Set Writer placed in the shared
    // record is emptied.
    m_impl->JoinWorker();
    if (m_hWnd != nullptr)
        DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    if (m_main.m_pApp != nullptr && m_main.m_pApp->m_pwndControl == this)
        m_main.m_pApp->m_pwndControl = &m_main;
    if (m_main.m_pInfo != nullptr)
        smart::ReplaceAutoCommand(*m_main.m_pInfo, {});
}

bool C38T6::OnInitDialog() {
    m_main.m_pApp->m_pwndControl = this;
    m_view.EnableControl(IDC_PT_CHK_CALIBRATION, false);
    // The operation handed over by the main window runs first. If it fails, the window returns
    // with OP_PT_NOTHING unless it already ended, and false tells the caller the window did not
    // start.
    if (!HandleMultiUIOp()) {
        if (!m_impl->ended.load())
            m_impl->ReturnToMainUI(OP_PT_NOTHING, "");
        return false;
    }
    // An operation that already handed the window back, such as another IC or another file, stops
    // the start here too.
    if (m_impl->ended.load())
        return false;
    m_main.m_pApp->UpdatePC(0, 0);
    m_main.m_pApp->UpdateMenuFileNew();
    m_impl->Refresh();
    return true;
}

int C38T6::HandleMultiUIOp() {
    // Every handed-over operation starts from nothing-in-writer and uses the main window's stored
    // parameter.
    m_main.m_pApp->m_dwSWState = kStateNothingInWriter;
    const std::string param = m_main.m_strMultiUIParam;
    switch (m_main.m_nMultiUIOp) {
    case OP_PT_OPEN:
        return OpenOPN(param, 1);
    case OP_PT_OPEN_DOWNLOAD: {
        const int opened = OpenOPN(param, 1);
        // The download runs only after the open succeeded.
        if (opened)
            OnMenuDownloadEx();
        return opened;
    }
    case OP_PT_SELECT_IC:
        return DownloadSelectICData(param);
    case OP_PT_NEW:
        OnFileNew38T6();
        return 1;
    case OP_PT_UPLOAD:
        // The buffer the main window's upload left becomes the table. A buffer too short empties
        // the window, but the operation still counts as handled (1).
        if (!m_impl->DataToOption(m_impl->DataBuffer())) {
            InitToEmptyUI();
            return 1;
        }
        m_main.m_pApp->m_dwSWState = kStateOptionsInWriter;
        m_impl->SetTitle(true);
        return 1;
    default:
        return 1;
    }
}

void C38T6::OnOptionPicked(DWORD row, DWORD index) {
    m_otOption.SelectChoice(row, index);
}

PTimerState C38T6::State() const {
    // A snapshot for the application's reads. Busy means the token is held, and the title and
    // message line come from the GUI-thread caches.
    PTimerState s;
    s.state = m_main.m_pApp->m_dwSWState;
    s.modified = m_impl->modified.load() != 0;
    s.loadDriverFail = m_impl->loadDriverFail.load() != 0;
    s.hasSetWriter = m_impl->hasSetWriter.load() != 0;
    s.busy = m_main.m_bProgCmdToken.load() != 0;
    s.ended = m_impl->ended.load();
    s.title = m_impl->title;
    s.messageLine = GetDlgItemText(IDC_PT_MESSAGE);
    return s;
}

bool C38T6::IsEnabled(int id) const {
    return m_impl->IsEnabled(id);
}

Enabling C38T6::CurrentEnabling() const {
    return m_impl->CurrentEnabling();
}

// ---- handlers ----------------------------------------------------------------------------------------

bool C38T6::OnCommand(int id) {
    return Dispatch(id, true);
}

bool C38T6::HandlesCommand(int id) const {
    // With run false, Dispatch only looks ids up and calls nothing, so casting away const here
    // changes no state.
    return const_cast<C38T6*>(this)->Dispatch(id, false);
}

bool C38T6::Dispatch(int id, bool run) {
    // Recent-file ids map to the list index by their offset from the first; for example,
    // ID_PT_FILE_MRU_FIRST + 2 opens entry 2.
    if (id >= ID_PT_FILE_MRU_FIRST && id <= ID_PT_FILE_MRU_LAST) {
        if (run)
            OnFileMRU(id - ID_PT_FILE_MRU_FIRST);
        return true;
    }
    if (id >= ID_PT_LANG_FIRST && id <= ID_PT_LANG_LAST) {
        if (run)
            OnLangMenuCommand(static_cast<UINT>(id));
        return true;
    }
    struct Entry {
        int id;
        void (C38T6::*handler)();
    };
    // Several Auto boxes share one handler. The first matching entry wins, and an id missing from
    // the table answers false.
    static constexpr Entry kHandlers[] = {
        {ID_PT_FILE_EXIT, &C38T6::OnFileExit},
        {ID_PT_HELP_ABOUT, &C38T6::OnHelpAbout},
        {ID_PT_FILE_OPEN, &C38T6::OnFileOpen},
        {ID_PT_OPENDOWNLOAD, &C38T6::OnOpendownload},
        {ID_PT_DOWNLOAD, &C38T6::OnMenuDownload},
        {ID_PT_UPLOAD, &C38T6::OnMenuUpload},
        {ID_PT_FILE_SAVE, &C38T6::OnFileSave},
        {ID_PT_FILE_SAVEAS, &C38T6::OnFileSaveas},
        {ID_PT_FILE_NEW_RFID, &C38T6::OnFileNewRfid},
        {ID_PT_FILE_NEW_38T6, &C38T6::OnFileNew38T6},
        {ID_PT_FILE_IC_SELECT, &C38T6::OnFileIcSelect},
        {IDC_PT_BLANK, &C38T6::OnBtnBlankcheck},
        {IDC_PT_PROGRAM, &C38T6::OnBtnProgram},
        {IDC_PT_VERIFY, &C38T6::OnBtnVerify},
        {IDC_PT_LOCK, &C38T6::OnBtnLock},
        {IDC_PT_READ, &C38T6::OnBtnRead},
        {IDC_PT_SET_WRITER, &C38T6::OnBtnSetWriter},
        {IDC_PT_AUTO, &C38T6::OnBtnAuto},
        {IDC_PT_CHK_BLANK, &C38T6::OnAutoSettingModify},
        {IDC_PT_CHK_PROGRAM, &C38T6::OnAutoSettingModify},
        {IDC_PT_CHK_VERIFY, &C38T6::OnAutoSettingModify},
        {IDC_PT_CHK_LOCK, &C38T6::OnAutoSettingModify},
        {IDC_PT_CHK_CALIBRATION, &C38T6::OnAutoSettingModify},
        {IDC_PT_RESET, &C38T6::OnBtnResetPc},
        {IDC_PT_EXIT, &C38T6::OnCancel},
    };
    for (const Entry& e : kHandlers)
        if (e.id == id) {
            if (run)
                (this->*e.handler)();
            return true;
        }
    return false;
}

void C38T6::OnFileNew38T6() {
    InitToEmptyUI();
}

void C38T6::InitToEmptyUI() {
    // A cancel at the save prompt leaves everything as it was.
    if (!SaveIfHasModified())
        return;
    CTessaroApp& app = *m_main.m_pApp;
    m_main.ClearGlobalInfo();
    app.m_strFileName =
        platform::UserWritableFile(app.m_sCurPath, kUntitled, platform::UserFolder::Data, false).string();
    // Kept so IsUntitled recognises this path, and a later Save asks for a real name instead of
    // writing here.
    m_impl->untitledName = app.m_strFileName;
    if (!m_impl->PrepareChip())
        m_impl->ShowError(IDS_LOAD_DRIVER_FAILED);
    app.m_dwSWState = kStateNothingInWriter;
    m_impl->modified.store(0);
    m_impl->hasSetWriter.store(0);
    m_impl->ResetOptions();
    m_impl->SetTitle(true);
    m_impl->Refresh();
}

void C38T6::OnFileNewRfid() {
    if (SaveIfHasModified())
        m_impl->ReturnToMainUI(OP_PT_NEW_RFID, "");
}

int C38T6::SaveIfHasModified() {
    // 1 means go on, and 0 means the user cancelled or the save failed. Yes saves through Save As,
    // No drops the changes by clearing modified, and Cancel answers 0.
    if (!m_impl->modified.load())
        return 1;
    const int answer =
        m_view.MessageBox(m_impl->Text(IDS_SAVE_QUESTION), m_main.m_pApp->LoadLocalString("Save Prompt"),
                          MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES)
        return OnFileSaveasEx() != 0 ? 1 : 0;
    if (answer == IDNO) {
        m_impl->modified.store(0);
        return 1;
    }
    return 0;
}

int C38T6::SaveOPN(const std::string& path, int convert) {
    // With convert set, the table's bytes are converted into the data buffer before the buffer is
    // written.
    if (convert)
        m_impl->OptionToData();
    const std::span<BYTE> bytes = m_impl->DataBuffer();
    CTessaroApp& app = *m_main.m_pApp;
    // An empty path counts as a failed save. Either way ShowOpenSaveMsgToUI reports the outcome,
    // with 1 for success.
    if (path.empty() || !SaveOpnFile(path, app.m_strAPName, bytes)) {
        app.ShowOpenSaveMsgToUI(this, path, 0, 0);
        return 0;
    }
    // Only a saved file clears modified and becomes the current file name.
    m_impl->modified.store(0);
    app.m_strFileName = path;
    app.ShowOpenSaveMsgToUI(this, path, 0, 1);
    return 1;
}

int C38T6::OpenOPN(const std::string& path, int check) {
    CTessaroApp& app = *m_main.m_pApp;
    // `check` first tests that the file exists: command, recent-file and handed-over opens pass 1,
    // and a path from the open dialog passes 0.
    if (check && !app.TestFileIsExist(path, 1))
        return 0;
    // The shared record is cleared before reading, so a failed open does not leave the old file's
    // data behind.
    m_main.ClearGlobalInfo();
    app.m_dwSWState = kStateNothingInWriter;
    m_impl->loadDriverFail.store(0);
    // ReadOpnFile calls back to prepare the chip. A false answer makes the read fail after
    // loadDriverFail was set, so the invalid-file message below is skipped in that case.
    const OpnContents contents = ReadOpnFile(path, kOptionDataLen, [this](std::string_view) {
        if (m_impl->PrepareChip())
            return true;
        m_impl->ShowError(IDS_LOAD_DRIVER_FAILED);
        return false;
    });
    if (contents.status != OpnStatus::Ok) {
        if (!m_impl->loadDriverFail.load())
            m_impl->ShowError(IDS_INVALID_FILE);
        InitToEmptyUI();
        return 0;
    }
    m_otOption.ResetOption();
    std::vector<BYTE> bytes = contents.options;
    m_impl->DataToOption(bytes);
    m_impl->modified.store(0);
    m_impl->hasSetWriter.store(0);
    app.m_strFileName = path;
    m_impl->SetTitle(true);
    m_impl->Refresh();
    // Only a file that opened fully enters the recent list.
    app.AddRecentFile(path);
    return 1;
}

bool C38T6::IsUntitled() const {
    const std::string& name = m_main.m_pApp->m_strFileName;
    // A new file's name, or data uploaded and never saved (the main window's mark).
    return name.empty() || name == m_impl->untitledName || m_main.IsUntitled();
}

int C38T6::OnFileSaveEx() {
    // A file the user never named is named now, never written over one of that name.
    if (IsUntitled()) {
        // Only the user interface can answer a Save As dialog; a command caller gets an error and
        // 0 instead.
        if (m_impl->CallerType() == CALLER_TYPE_UI)
            return OnFileSaveasEx();
        m_main.m_pApp->ShowMsgByString(kNoNameYet, nullptr, "Error", 1, "", 1, 0);
        return 0;
    }
    const int ok = SaveOPN(m_main.m_pApp->m_strFileName, 1);
    if (ok)
        m_impl->SetTitle(true);
    return ok;
}

int C38T6::OnFileSaveasEx() {
    const std::string path = m_view.SaveFileDialog(m_main.m_pApp->m_strFileName, kOpnFilter, kOpnExt);
    // An empty path means no file was chosen, so nothing is saved and 0 is returned.
    if (path.empty())
        return 0;
    const int ok = SaveOPN(path, 1);
    if (ok)
        m_impl->SetTitle(true);
    return ok;
}

void C38T6::OnFileSave() {
    OnFileSaveEx();
}

void C38T6::OnFileSaveas() {
    OnFileSaveasEx();
}

int C38T6::FileOpen(int forDownload) {
    // Returns 1 only when an option file was opened here. A file with another extension goes to
    // the main window with the operation the caller set, and 0 keeps Open and Download from
    // downloading here.
    if (!SaveIfHasModified())
        return 0;
    std::string path;
    if (!m_main.m_pApp->UserOpenFileDlg(path, forDownload, kOpnFilter))
        return 0;
    // The extension is compared without regard to case, so upper- and lower-case spellings of
    // kOpnExt both open here.
    if (platform::EqualNoCase(std::filesystem::path(path).extension().string(), kOpnExt))
        return OpenOPN(path, 0);
    m_impl->ReturnToMainUI(m_main.m_nMultiUIOp, path);
    return 0;
}

void C38T6::OnFileOpen() {
    m_main.m_nMultiUIOp = OP_PT_OPEN;
    FileOpen(0);
}

void C38T6::OnOpendownload() {
    m_main.m_nMultiUIOp = OP_PT_OPEN_DOWNLOAD;
    if (FileOpen(1) == 1)
        OnMenuDownloadEx();
}

void C38T6::OnFileMRU(int index) {
    CTessaroApp& app = *m_main.m_pApp;
    const std::string path = app.GetRecentFile(static_cast<DWORD>(index));
    if (path.empty())
        return;
    // A recent file that no longer exists, or an option file that fails to open, is dropped from
    // the list; a file of another kind goes to the main window.
    if (!app.TestFileIsExist(path, 1)) {
        app.RemoveRecentFile(static_cast<DWORD>(index));
        return;
    }
    if (!platform::EqualNoCase(std::filesystem::path(path).extension().string(), kOpnExt)) {
        m_main.m_nMultiUIOp = OP_PT_OPEN;
        m_impl->ReturnToMainUI(OP_PT_OPEN, path);
        return;
    }
    if (!OpenOPN(path, 1))
        app.RemoveRecentFile(static_cast<DWORD>(index));
}

void C38T6::OnFileExit() {
    if (!SaveIfHasModified())
        return;
    // The main window refuses while an operation runs ("cannot exit"): the window stays.
    m_main.FileExit(false);
    // The window closes only if the main window accepted the quit, and ended is set before
    // EndDialog.
    if (!m_main.QuitRequested())
        return;
    m_impl->ended.store(true);
    m_view.EndDialog();
}

void C38T6::OnCancel() {
    OnFileExit();
}

void C38T6::OnFileIcSelect() {
    if (!SaveIfHasModified())
        return;
    const std::string name = m_view.SelectICDialog();
    if (!name.empty())
        DownloadSelectICData(name);
}

int C38T6::DownloadSelectICData(const std::string& name) {
    // While an operation holds the token, the request is ignored and counts as handled (1).
    if (m_main.m_bProgCmdToken.load() != 0)
        return 1;
    CTessaroApp& app = *m_main.m_pApp;
    // The shared record and state are cleared before the lookup, so even an unknown IC leaves the
    // window without data.
    m_main.ClearGlobalInfo();
    app.m_dwSWState = kStateNothingInWriter;
    _stBODYINFO* body = m_impl->SelectBody(name);
    if (body == nullptr) {
        m_impl->ShowError(IDS_INVALID_IC);
        return 0;
    }
    if (body->nBodyType != kPTimerBodyType) {
        m_impl->ReturnToMainUI(OP_PT_SELECT_IC, name);
        return 1;
    }
    if (body->nSizeOfData != 0) {
        // An IC with data gets a buffer of exactly its data size filled with 0xFF before its image
        // is built.
        m_main.m_oMemBuffer.m_pMemData.assign(body->nSizeOfData, 0xFF);
        m_main.m_oMemBuffer.m_nLenData = body->nSizeOfData;
        m_main.RefreshFileBufViews();
    }
    // The converter describes the IC it was last given: this one first.
    int truncated = 0;
    const bool described = m_impl->GetDeviceInfo(name) != 0;
    m_impl->loadDriverFail.store(described ? 0 : 1);
    m_main.MakeROMData(truncated);
    // Both the device information and the description must succeed before the file name and file
    // information are set.
    if (!described || !m_impl->LoadDDF()) {
        m_impl->ShowError(IDS_DOWNLOAD_DRIVER_FAILED);
        return 0;
    }
    // The file name is the IC's name plus the extension of its body type, placed where
    // SelectionFilePath puts selections.
    app.m_strFileName =
        icselect::SelectionFilePath(name + CMainUI::GetFileExtFromBodyType(body->nBodyType, 0));
    m_main.MakeFileInfo(0);
    // The download itself goes through Start, which uses the worker for the window's own buttons.
    return m_impl->Start([this] { return m_impl->DownloadSelectICStageB(); });
}

void C38T6::OnHelpAbout() {
    m_main.HelpAbout();
}

void C38T6::OnLangMenuCommand(UINT command) {
    // The main window switches the language and its menu first, and then the view takes the new
    // texts.
    m_main.LangMenuCommand(command);
    m_main.SetMenuLang();
    m_view.SetUILang();
}

void C38T6::OnMenuDownload() {
    OnMenuDownloadEx();
}

void C38T6::OnMenuUpload() {
    OnMenuUploadEx();
}

int C38T6::OnMenuDownloadEx() {
    return m_impl->Start([this] { return m_impl->OnDownload(); });
}

int C38T6::OnMenuUploadEx() {
    // An upload replaces the table's choices, so unsaved changes are offered for saving first.
    if (!SaveIfHasModified())
        return 0;
    return m_impl->Start([this] { return m_impl->OnUpload(); });
}

// Each Ex form returns Start's result: the operation's own result for command callers, and 1 for
// the buttons.
int C38T6::OnBtnBlankcheckEx() {
    return m_impl->Start([this] { return m_impl->ChipOperation([](CMainUI& m) { return m.OnBlank(); }); });
}
int C38T6::OnBtnProgramEx() {
    return m_impl->Start([this] { return m_impl->ChipOperation([](CMainUI& m) { return m.OnProgram(); }); });
}
int C38T6::OnBtnVerifyEx() {
    return m_impl->Start([this] { return m_impl->ChipOperation([](CMainUI& m) { return m.OnVerify(); }); });
}
int C38T6::OnBtnLockEx() {
    return m_impl->Start([this] { return m_impl->ChipOperation([](CMainUI& m) { return m.OnLock(); }); });
}
int C38T6::OnBtnReadEx() {
    return m_impl->Start([this] { return m_impl->OnRead(); });
}

void C38T6::OnBtnBlankcheck() {
    OnBtnBlankcheckEx();
}
void C38T6::OnBtnProgram() {
    OnBtnProgramEx();
}
void C38T6::OnBtnVerify() {
    OnBtnVerifyEx();
}
void C38T6::OnBtnLock() {
    OnBtnLockEx();
}
void C38T6::OnBtnRead() {
    OnBtnReadEx();
}

void C38T6::OnBtnSetWriter() {
    OnBtnSetWriterEx();
}

int C38T6::OnBtnSetWriterEx() {
    // The token is claimed before the block is built, and every refusal below gives it back. A
    // busy window answers 1 to buttons and 0 to commands, as Start does.
    if (!tessaro::ClaimBusyToken(m_main.m_bProgCmdToken))
        return m_impl->CallerType() == CALLER_TYPE_UI ? 1 : 0;
    // Read before the boxes, so a box changed during the download is caught by OnSetwriter. For
    // example, 4 is read here, a click makes the count 5, and hasSetWriter stays 0.
    const int changesRead = m_impl->autoSettingChanges.load();
    const SetWriterChecks checks{
        .blankCheck = m_view.IsChecked(IDC_PT_CHK_BLANK),
        .program = m_view.IsChecked(IDC_PT_CHK_PROGRAM),
        .verify = m_view.IsChecked(IDC_PT_CHK_VERIFY),
        .lock = m_view.IsChecked(IDC_PT_CHK_LOCK),
        .calibration = m_view.IsChecked(IDC_PT_CHK_CALIBRATION),
    };
    const _stBODYINFO* body = m_main.m_pInfo->pBody;
    SetWriterChip chip;
    // Without a current IC the chip fields keep their defaults, and the block is refused as bad
    // device data below.
    if (body != nullptr) {
        chip.byPowerOnReset = body->byPowerOnReset;
        // A word address too large for an int is outside the map as well.
        chip.nLockDatAddr = body->nLockDatAddr > 0xFFFF ? -1 : static_cast<int>(body->nLockDatAddr);
        chip.nLockDatMask = body->nLockDatMask;
    }
    // The record is zeroed first and counts as built only when the converter fills exactly its
    // length; an unbound export fails.
    const auto makeRecord = [this](std::span<BYTE> record) {
        const auto make = reinterpret_cast<MakeROMRangedFormatFn>(m_main.MakeROMRangedFormat);
        if (make == nullptr)
            return false;
        std::fill(record.begin(), record.end(), BYTE{0});
        // One whole-area record of the data area; 0 bytes is the converter's failure.
        return make(kConverterDataArea, 1, record.data(), static_cast<WORD>(record.size())) == record.size();
    };
    SetWriterBlock built = body != nullptr
                               ? BuildSetWriterBlock(checks, chip, makeRecord)
                               : SetWriterBlock{.status = SetWriterStatus::BadDeviceData, .block = {}};
    // Every status except Ok gives the token back and answers 0; Calibration alone only puts a
    // hint into the message line.
    switch (built.status) {
    case SetWriterStatus::CalibrationOnly:
        m_impl->SetMessageLine(m_impl->Text(IDS_SELECT_COMMAND));
        m_impl->Release();
        return 0;
    case SetWriterStatus::NoOperation:
        m_main.m_pApp->ShowMsgToUIByID(IDS_NO_OPERATION, "", 1, this);
        m_impl->Release();
        return 0;
    case SetWriterStatus::BadDeviceData:
        m_impl->ShowError(IDS_DOWNLOAD_DRIVER_FAILED);
        m_impl->Release();
        return 0;
    case SetWriterStatus::Ok:
        break;
    }
    // The block is stored in the shared record before Start, which gets taken so the token claimed
    // above is kept; OnSetwriter then sends it.
    smart::ReplaceAutoCommand(*m_main.m_pInfo, built.block);
    return m_impl->Start([this, changesRead] { return m_impl->OnSetwriter(changesRead); }, true);
}

void C38T6::OnBtnAuto() {
    OnBtnAutoEx();
}

int C38T6::OnBtnAutoEx() {
    // The Program box is read when Auto is pressed, on the calling thread, not later by the
    // worker.
    const bool countProgram = m_view.IsChecked(IDC_PT_CHK_PROGRAM);
    return m_impl->Start([this, countProgram] { return m_impl->OnAuto(countProgram); });
}

void C38T6::OnAutoSettingModify() {
    // Counting rather than flagging lets a Set Writer that started before the change see that its
    // block is stale.
    m_impl->autoSettingChanges.fetch_add(1);
    m_impl->hasSetWriter.store(0);
    m_impl->Refresh();
}

void C38T6::OnBtnResetPc() {
    CTessaroApp& app = *m_main.m_pApp;
    if (m_view.MessageBox(m_impl->Text(IDS_RESET_COUNTER), app.LoadLocalString("Warning"),
                          MB_YESNO | MB_ICONWARNING) == IDYES)
        app.UpdatePC(2, 0);
}

// ---- messages ----------------------------------------------------------------------------------------

LRESULT C38T6::CommMessage(WPARAM wParam, LPARAM lParam) {
    switch (wParam) {
    case FUN_MSG_TEXT:
    case FUN_MSG_TEXT_TRANSLATED:
        m_impl->SetMessageLine(m_main.WriterTextLine(wParam, lParam));
        break;
    case FUN_MSG_RANGE:
        // lParam points at two ints, lower then upper, and a null pointer is ignored.
        if (const auto* range = reinterpret_cast<const int*>(lParam); range != nullptr)
            SetProgressRange(range[0], range[1]);
        break;
    case FUN_MSG_POS:
        SetProgressPos(static_cast<int>(lParam));
        break;
    case FUN_MSG_POLL_DONE:
        // A poll that finds the writer without this window's options drops the Set Writer mark
        // before the controls are refreshed.
        if (m_main.m_pApp->m_dwSWState != kStateOptionsInWriter)
            m_impl->hasSetWriter.store(0);
        m_impl->Refresh();
        break;
    case FUN_MSG_OPTION_CHANGED:
        // A changed option makes the file modified and leaves the writer holding nothing of it, so
        // the Set Writer mark and the download state both reset.
        m_impl->modified.store(1);
        m_impl->hasSetWriter.store(0);
        m_main.m_pApp->m_dwSWState = kStateNothingInWriter;
        m_impl->Refresh();
        break;
    default:
        break;
    }
    // Every writer message answers 1, handled or not.
    return 1;
}

LRESULT C38T6::OnCopyData(HWND /*sender*/, const COPYDATASTRUCT* data) {
    // A missing payload answers 1 without doing anything.
    if (data == nullptr)
        return 1;
    const std::string text = CmdModeArgument(*data);
    // The command runs here to its end with the command caller type, so that its
    // result is the operation's own; the type goes back to 0 on every exit.
    _GLOBAL_INFO* info = m_main.m_pInfo;
    if (info == nullptr)
        return 0;
    // A command that arrives while another runs (the window serves meanwhile) would
    // start a second one under it and end its caller type.
    if (m_impl->inCommand)
        return 0;
    m_impl->inCommand = true;
    info->dwCallerType = CALLER_TYPE_COPYDATA;
    const Finally caller([this, info] {
        info->dwCallerType = CALLER_TYPE_UI;
        m_impl->inCommand = false;
    });
    switch (data->dwData) {
    case CMDMODE_OPEN:
        return OpenOPN(text, 1);
    case CMDMODE_DOWNLOAD:
        return OnMenuDownloadEx();
    case CMDMODE_UPLOAD:
        m_main.m_strFileTypeForCmd = text;
        // The argument is kept in m_strFileTypeForCmd for the upload, and an empty one refuses
        // with 0.
        return text.empty() ? 0 : OnMenuUploadEx();
    case CMDMODE_SAVE:
        return OnFileSaveEx();
    case CMDMODE_SAVE_AS:
        // A name typed without an extension would make a file no Open takes.
        return SaveOPN(fileio::WithDefaultExtension(text, kOpnExt), 1);
    case CMDMODE_EXIT:
        OnFileExit();
        return 1;
    case CMDMODE_BLANK:
        return OnBtnBlankcheckEx();
    case CMDMODE_PROGRAM:
        return OnBtnProgramEx();
    case CMDMODE_VERIFY:
        return OnBtnVerifyEx();
    case CMDMODE_LOCK:
        return OnBtnLockEx();
    case CMDMODE_READ:
        return OnBtnReadEx();
    default:
        return 0;
    }
}

void C38T6::WaitIdle() {
    // Joins the worker, then pumps the messages waiting for the window.
    m_impl->JoinWorker();
    PumpMessages();
}

// ---- tessaro::CUiWindow ----------------------------------------------------------------------------

std::string C38T6::GetWindowText() const {
    std::string out;
    // The cached title is read on the window's thread, the same thread where SetWindowText writes
    // it.
    m_impl->OnGui([&] { out = m_impl->title; });
    return out;
}

void C38T6::SetWindowText(const std::string& text) {
    m_impl->OnGui([&] {
        m_impl->title = text;
        m_view.SetTitle(text);
    });
}

std::string C38T6::GetDlgItemText(int id) const {
    std::string out;
    m_impl->OnGui([&] {
        // Reads the cache that SetDlgItemText fills rather than asking the view; an id never set
        // reads as empty.
        const auto it = m_impl->texts.find(id);
        out = it != m_impl->texts.end() ? it->second : std::string();
    });
    return out;
}

void C38T6::SetDlgItemText(int id, const std::string& text) {
    m_impl->OnGui([&] {
        // Cached for GetDlgItemText and State, then pushed to the view.
        m_impl->texts[id] = text;
        m_view.SetText(id, text);
    });
}

tessaro::CMenuModel* C38T6::GetMenu() {
    return m_main.GetMenu();
}

int C38T6::IsDlgButtonChecked(int id) const {
    int out = 0;
    m_impl->OnGui([&] { out = m_view.IsChecked(id) ? 1 : 0; });
    return out;
}

void C38T6::CheckDlgButton(int id, int checked) {
    m_impl->OnGui([&] { m_view.SetCheck(id, checked != 0); });
}

void C38T6::EnableDlgItem(int id, bool enable) {
    m_impl->OnGui([&] { m_view.EnableControl(id, enable); });
}

void C38T6::SetProgressRange(int lower, int upper) {
    // Progress calls reach the view through OnGui, because writer messages and workers may call
    // them from other threads.
    m_impl->OnGui([&] { m_view.SetProgressRange(lower, upper); });
}

void C38T6::SetProgressPos(int pos) {
    m_impl->OnGui([&] { m_view.SetProgressPos(pos); });
}

} // namespace ptimer
