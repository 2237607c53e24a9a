/*
 * Runs the firmware update dialog's logic on the user-interface thread and its write sequence on a
 * worker thread. OnInitDialog fills the rows: the firmware file and version to write, the LCD data
 * version, and the revision notes. OnStart checks the files and then starts UpdateFWProcess. That
 * thread reaches the dialog only through SendMessage (OnUi, SetPos), so m_state changes only on
 * the dialog's thread. SubFWUpdate invalidates, erases, writes, reads back, compares, validates
 * and waits for the restart; RestoreAfterUpdate then reloads the LCD data and device data.
 * m_bRunning guards Start and Quit, and WaitForUpdate keeps pumping messages until the worker is
 * done.
 */
#include "tessaro/settings/FWUpdateDlg.h"

#include "common/GlobalInfo.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/resources/StringTable.h"
#include "tessaro/settings/FWUpdateImage.h"
#include "tessaro/settings/FWUpdateTexts.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterProtocol.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace fwupdate {

namespace {

// Runs a std::function<void()>* (lParam) on the dialog's thread.
constexpr UINT WM_FWUPDATE_INVOKE = WM_USER + 610;

// Message numbers passed to ShowMsgToUIByID and YesNo, which load the text through the string
// table.
constexpr int IDS_DRIVER_FAILED = 129;
constexpr int IDS_NOT_FOR_THIS_USE = 141;
constexpr int IDS_UPDATING = 149;
constexpr int IDS_UPDATE_OK = 150;
constexpr int IDS_UPDATE_FAILED = 151;
constexpr int IDS_WRITER_NOT_SUPPORTED = 154;
constexpr int IDS_NO_WRITER = 155;
constexpr int IDS_NEWEST = 156;
constexpr int IDS_NEWEST_ASK = 157;
constexpr int IDS_OTHER_USE_ASK = 167;
constexpr int IDS_LCD_UPDATING = 183;
constexpr int IDS_LCD_FAILED = 185;
constexpr int IDS_LCD_OUTDATED = 218;

// Writer types as reconnect returns them; OnInitDialog and UpdateFWProcess stop on the unsupported
// type and on "none".
constexpr DWORD kTypeUnsupported = 0;
constexpr DWORD kTypeOstrelPlus = 1;
constexpr DWORD kTypeKestrane = 3;
constexpr DWORD kTypeKestraneVariant = 4;
constexpr DWORD kTypeNone = 9;

// Waits in milliseconds. kReconnectTries bounds CheckResetOK's poll, which sleeps 1 ms between
// tries.
constexpr DWORD kResetWaitMs = 3000;
constexpr DWORD kBootLoaderWaitMs = 2000;
constexpr DWORD kCloseDelayMs = 3000;
constexpr DWORD kDeviceDataDelayMs = 3000;
constexpr int kReconnectTries = 400;

// The writers whose LCD data version can be read run at least this firmware.
constexpr DWORD kFirstLcdFirmware = 0x60;
// LCD data of this version or older does not fit the standard firmware above 0x119.
constexpr DWORD kOldestLcdData = 0x1A;
// Compared against the low 12 bits of the new firmware number in UpdateGPUList.
constexpr DWORD kFirstFirmwareNeedingNewLcd = 0x119;
// Flash ROM 'J' takes no firmware older than this.
constexpr BYTE kFlashRomJ = 'J';
// Compared with the identifier FirmwareIdInName takes from the file name, not with the writer's
// running firmware.
constexpr DWORD kOldestFirmwareForJ = 0x10B;
// The IC RestoreAfterUpdate selects after a firmware type change, before it reopens the user's
// file.
constexpr char kLcdControllerIC[] = "QZ71K3";
constexpr DWORD kLcdHeadLength = 32;

// The firmware identifier a file name carries: the hexadecimal digits after the
// first "_" of the name.
DWORD FirmwareIdInName(const std::string& path) {
    // Only the file name is searched, so a "_" in a folder name cannot be taken. For example,
    // "WriterFW/Kestrane_11A.bin" gives "11A": strtoul stops at '.', which yields 0x11A, masked to
    // 16 bits.
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t bar = name.find('_');
    if (bar == std::string::npos) {
        return 0;
    }
    return static_cast<DWORD>(std::strtoul(name.c_str() + bar + 1, nullptr, 16)) & 0xFFFF;
}

// Little-endian 16-bit read: the bytes {0x34, 0x12} give 0x1234.
WORD Le16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

// The error code keeps a missing or unreadable path from throwing; such a path simply counts as
// absent.
bool Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

} // namespace

// Returns 1 when any two adjacent bits, starting at bits 14 to 30, are both set. Because k steps
// by one, pairs overlap: 0xC000 (bits 14 and 15) matches at k=14, and 0x18000 (bits 15 and 16)
// matches at k=15. Bit pairs that lie wholly below bit 14 never count.
int SlaveICFromOID(DWORD oid) {
    for (int k = 14; k <= 30; ++k) {
        if (((oid >> k) & 3u) == 3u) {
            return 1;
        }
    }
    return 0;
}

// The window procedure captures this, so the object must not move; copying is deleted in the
// header.
CFWUpdateDlg::CFWUpdateDlg(CTessaroApp& app, FWUpdateHost host) : m_app(app), m_host(std::move(host)) {
    m_hWnd = CreateWindowHandle(
        [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(msg, wParam, lParam); });
}

CFWUpdateDlg::~CFWUpdateDlg() {
    // The worker uses this object and sends messages to m_hWnd, so it must be finished before
    // either goes away.
    WaitForUpdate();
    // The application must never keep a message window that is gone.
    if (m_app.m_pwndControl == this) {
        m_app.m_pwndControl = m_host.mainWindow;
    }
    DestroyWindow(m_hWnd);
}

LRESULT CFWUpdateDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // Progress messages from the writer library and from SetPos update m_state; onChanged lets the
    // view redraw.
    case WM_FUN_MESSAGE: {
        const LRESULT r = m_state.CommMessage(wParam, lParam);
        if (onChanged) {
            onChanged();
        }
        return r;
    }
    case WM_FWUPDATE_INVOKE:
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 1;
    case WM_COMMAND:
        // The posted IDOK from EndUpdate ends the dialog here with IDOK.
        if (wParam == IDOK) {
            End(IDOK);
        }
        return 0;
    default:
        return 0;
    }
}

void CFWUpdateDlg::OnUi(const std::function<void()>& fn) {
    // Synchronous, so fn and whatever it captures by reference stay alive for the call. From the
    // dialog's own thread this calls WindowProc directly.
    SendMessage(m_hWnd, WM_FWUPDATE_INVOKE, 0, reinterpret_cast<LPARAM>(&fn));
}

void CFWUpdateDlg::SetPos(int pos) {
    SendMessage(m_hWnd, WM_FUN_MESSAGE, FUN_MSG_POS, pos);
}

void CFWUpdateDlg::UpdateUI(int bBusy) {
    // Capturing by reference is enough because OnUi returns only after the lambda has run.
    OnUi([&] {
        m_state.UpdateUI(bBusy);
        if (onChanged) {
            onChanged();
        }
    });
}

void CFWUpdateDlg::Message(int id, const std::string& suffix) {
    m_app.ShowMsgToUIByID(id, suffix, 1, nullptr);
}

int CFWUpdateDlg::YesNo(int id) {
    // The resource text is passed through LoadLocalString to translate it before the question is
    // shown.
    const std::string text = m_app.LoadLocalString(std::string(tessaro::LoadStringResource(id)));
    return m_app.MsgBox(m_hWnd, text.c_str(), "Warning", MB_YESNO | MB_ICONWARNING);
}

void CFWUpdateDlg::End(int result) {
    // Only the first result counts; later Ends, such as Quit after an automatic close, neither
    // change it nor call onEnd again.
    if (m_nResult != 0) {
        return;
    }
    m_nResult = result;
    if (onEnd) {
        onEnd(result);
    }
}

std::string CFWUpdateDlg::GetDlgItemText(int id) const {
    // IDC_MESSAGE is the only item this window keeps text for; any other id reads empty and
    // ignores writes.
    return id == IDC_MESSAGE ? m_state.message : std::string{};
}

void CFWUpdateDlg::SetDlgItemText(int id, const std::string& text) {
    if (id == IDC_MESSAGE) {
        m_state.message = text;
    }
}

// ---- opening -------------------------------------------------------------------------------

int CFWUpdateDlg::OnInitDialog() {
    // The poll is stopped for the whole of this method because reconnect and the status read talk
    // to the writer. Every return path restarts it: directly here, or inside UpdateGPUList when
    // that refuses.
    _GLOBAL_INFO& g = *m_host.info;
    m_host.killPoll();
    m_dwWriterType = m_host.reconnect();
    if (m_dwWriterType == kTypeUnsupported || m_dwWriterType == kTypeNone) {
        Message(m_dwWriterType == kTypeNone ? IDS_NO_WRITER : IDS_WRITER_NOT_SUPPORTED);
        m_host.restartPoll();
        End(IDCANCEL);
        return 0;
    }
    int bInApp = 0;
    // Passing true asks inAppStatus to report a failure itself, so no message follows here.
    if (!m_host.inAppStatus(bInApp, m_dwCurFWVer, true)) {
        m_host.restartPoll();
        End(IDCANCEL);
        return 0;
    }

    const std::string folder = m_app.m_sCurPath;
    std::string revised;
    DWORD nfw = 0;
    BYTE minor = 0;
    int bTrimLDO = 0;
    // Counts as customized unless the standard firmware is chosen below; CheckFWFile and OnStart
    // use this flag.
    m_bCustomized = 1;
    if (m_dwWriterType == kTypeOstrelPlus) {
        m_state.rows[0].name = "OstrelPlus F/W";
        revised = folder + "/History/Ostrel plus FW Revised List.txt";
        nfw = m_app.m_dwPlusFWVer & 0xFFFF;
        m_sFWFile = m_app.m_strPlusFWPathName;
    } else {
        m_state.rows[0].name = "Kestrane F/W";
        revised = folder + "/History/Kestrane FW Revised List.txt";
        const DWORD icFw = g.pBody != nullptr ? g.pBody->dwCustomizedFWVersion : 0;
        if (m_app.m_bSecurityMode) {
            nfw = CFWManage::GetSecurityFW(icFw);
        } else if (icFw != 0) {
            // The TrimLDO prefix is tried first, and its success also selects the TrimLDO LCD data
            // in UpdateGPUList; otherwise the plain prefix is used.
            bTrimLDO = CFWManage::GetNFWFromOFW(icFw, nfw, "KestraneTrimLDO_");
            if (!bTrimLDO) {
                CFWManage::GetNFWFromOFW(icFw, nfw, "Kestrane_");
            }
        } else {
            nfw = CFWManage::GetStandardFW("Kestrane_");
            m_bCustomized = 0;
        }
        const std::filesystem::path dir = folder + "/WriterFW";
        // Only `minor` is used from this call, for the version text; OnStart repeats the check and
        // acts on its result.
        CFWManage::CheckFWFile(dir, static_cast<WORD>(nfw), m_bCustomized, minor);
        // The file as the firmware tables name it in the folder.
        BYTE named = 0;
        m_sFWFile = CFWManage::GetFullPath(dir, static_cast<WORD>(nfw), 0, named).string();
    }
    m_wNewFW = static_cast<WORD>(nfw);
    // A minor version byte equal to the firmware signature is shown as 0.
    if (g.byMinVer == writer::firmware::kSignature1) {
        g.byMinVer = 0;
    }
    // A writer that is not running its application shows the text for an unknown version.
    m_state.rows[0].current =
        bInApp ? FirmwareVersionText(m_dwCurFWVer, g.byMinVer) : FirmwareVersionText(std::nullopt, 0);
    m_state.rows[0].next = FirmwareVersionText(nfw, minor);
    if (!UpdateGPUList(nfw, bInApp, bTrimLDO)) {
        End(IDCANCEL);
        return 0;
    }
    UpdateRevisedList(revised);
    m_host.restartPoll();
    return 1;
}

int CFWUpdateDlg::UpdateGPUList(DWORD nfw, int bInApp, int bTrimLDO) {
    // Row 1 is the LCD data row. Each branch picks the version and file for the writer kind, in
    // the same order of precedence as the firmware choice.
    FWRow& row = m_state.rows[1];
    DWORD version = 0;
    if (m_dwWriterType == kTypeOstrelPlus) {
        row.name = "OstrelPlus LCD Data";
        version = m_app.m_dwPlusLCDDataVer;
        m_sLCDFWFile = m_app.m_strPlusLCDPathName;
    } else if (m_app.m_bSecurityMode) {
        row.name = "KestraneSC LCD Data";
        version = m_app.m_dwProScLCDDataVer;
        m_sLCDFWFile = m_app.m_strProScLCDPathName;
    } else if (bTrimLDO) {
        row.name = "KestraneTrimLDO LCD Data";
        version = m_app.m_dwProTrimLDOLCDDataVer;
        m_sLCDFWFile = m_app.m_strProTrimLDOLCDPathName;
    } else {
        row.name = "Kestrane LCD Data";
        version = m_app.m_dwProLCDDataVer;
        m_sLCDFWFile = m_app.m_strProLCDPathName;
    }
    std::optional<DWORD> current;
    DWORD inWriter = 0;
    // The LCD version is read only from a running application on OstrelPlus, or on Kestrane with
    // firmware kFirstLcdFirmware or newer; otherwise the current column shows the unknown text.
    if (bInApp &&
        (m_dwWriterType == kTypeOstrelPlus ||
         (m_dwWriterType == kTypeKestrane && m_dwCurFWVer >= kFirstLcdFirmware)) &&
        GetCurLCD(inWriter)) {
        current = inWriter;
    }
    row.current = LcdVersionText(current);
    row.next = LcdVersionText(version);
    // Outdated LCD data refuses the update; no LCD data at all is reported by Start.
    if (!m_sLCDFWFile.empty() && version <= kOldestLcdData && nfw == CFWManage::GetStandardFW("Kestrane_") &&
        (nfw & 0xFFF) > kFirstFirmwareNeedingNewLcd) {
        m_host.restartPoll();
        Message(IDS_LCD_OUTDATED);
        return 0;
    }
    return 1;
}

int CFWUpdateDlg::GetCurLCD(DWORD& ver) {
    ver = 0;
    _GLOBAL_INFO& g = *m_host.info;
    const int dbg = g.bIsDebugMode;
    // OstrelPlus keeps the length at bytes 1-2 behind a marker byte and the version at offset 5;
    // Kestrane keeps the length at bytes 0-1 and the version at offset 2.
    const bool older = m_dwWriterType == kTypeOstrelPlus;
    // The blocks are the dialog's own; the record's scratch buffer is given back as it was.
    BYTE* const savedTemp = g.pbyTempBuf;
    const DWORD savedTempLen = g.dwTempBufLen;
    // The record's buffer points at the local block only during the upload, so it never outlives
    // the vector.
    auto upload = [&](std::vector<BYTE>& block, int p4, int p5) {
        g.pbyTempBuf = block.data();
        g.dwTempBufLen = static_cast<DWORD>(block.size());
        const int r = m_host.funOperate(FUN_UPLOAD, DATA_TYPE_LCD_DATA, 0, 0, p4, p5);
        g.pbyTempBuf = savedTemp;
        g.dwTempBufLen = savedTempLen;
        return r == 0;
    };
    std::vector<BYTE> block(kLcdHeadLength, 0);
    if (!upload(block, dbg, 1)) {
        return 0;
    }
    // Example for Kestrane: a head beginning 0x40 0x00 gives length 64, so 64 bytes are read again
    // and the version comes from bytes 2-3.
    const WORD length = older ? Le16(&block[1]) : Le16(&block[0]);
    // Zero length, or an OstrelPlus head without its marker byte, means there is no readable LCD
    // data.
    if (length == 0 || (older && block[0] != 'Z')) {
        return 0;
    }
    block.assign(length, 0);
    if (!(older ? upload(block, 0, 0) : upload(block, dbg, 1))) {
        return 0;
    }
    const std::size_t versionAt = older ? 5 : 2;
    // The size check keeps the version read inside a block shorter than its offset; the checksum
    // covers all `length` bytes.
    if (block.size() < versionAt + 2 || !m_host.checkROMChecksum(block.data(), length)) {
        return 0;
    }
    ver = Le16(&block[versionAt]);
    return 1;
}

void CFWUpdateDlg::UpdateRevisedList(const std::string& path) {
    // Binary mode, so line endings arrive untouched; every '\r' is removed below, which turns CRLF
    // text into LF.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        m_state.revised = kTextOpenRevisedFailed;
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    std::erase(s, '\r');
    m_state.revised = std::move(s);
}

// ---- Start ---------------------------------------------------------------------------------

void CFWUpdateDlg::OnStart() {
    // m_bRunning is set before the thread starts, so a second Start click during an update does
    // nothing.
    if (m_bRunning.load() || !m_state.startEnabled) {
        return;
    }
    auto error = [this](const char* text, int bTranslate) {
        m_app.ShowMsgByString(text, m_hWnd, "Error", bTranslate, "", 1, 0);
    };
    // Missing files are reported through translated texts, while the CheckFWFile results below are
    // shown untranslated.
    if (!Exists(m_sFWFile)) {
        error(kTextNoFwFile, 1);
        return;
    }
    if (!Exists(m_sLCDFWFile)) {
        error(kTextNoLcdFile, 1);
        return;
    }
    if (m_dwWriterType != kTypeOstrelPlus) {
        // The firmware chosen when the rows were filled, never a text read back.
        BYTE minor = 0;
        const std::string dir = m_app.m_sCurPath + "/WriterFW";
        switch (CFWManage::CheckFWFile(dir, m_wNewFW, m_bCustomized, minor)) {
        case YES_FILE:
            break;
        case NO_FILE:
            error(kTextNoFwFile, 0);
            return;
        default:
            error(kTextNotSupported, 0);
            return;
        }
    }
    // A finished earlier update leaves a joinable thread, and assigning over it would terminate
    // the program.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_bRunning.store(true);
    m_worker = std::thread([this] { UpdateFWProcess(); });
}

void CFWUpdateDlg::OnExit() {
    if (!m_bRunning.load() && m_state.quitEnabled) {
        End(IDCANCEL);
    }
}

void CFWUpdateDlg::WaitForUpdate() {
    // Plain join could deadlock: the worker blocks in SendMessage until this thread serves the
    // message, so messages are pumped until it clears m_bRunning.
    while (m_bRunning.load()) {
        WaitAndPumpMessages(10);
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

// ---- the update thread ---------------------------------------------------------------------

void CFWUpdateDlg::UpdateFWProcess() {
    _GLOBAL_INFO& g = *m_host.info;
    // A copy, so the file the thread writes stays fixed for the whole update.
    const std::string file = m_sFWFile;
    m_host.killPoll();
    g.dwWriterType = m_host.reconnect();
    OnUi([&] {
        const int range[2] = {0, 100};
        // Range 0..100 matches the kPos positions that SubFWUpdate sets.
        m_state.CommMessage(FUN_MSG_RANGE, reinterpret_cast<LPARAM>(range));
        m_state.CommMessage(FUN_MSG_POS, 0);
        m_state.UpdateUI(1);
        // From here until EndUpdate, the dialog receives the application's and the writer
        // library's messages.
        m_app.m_pwndControl = this;
        if (onChanged) {
            onChanged();
        }
    });
    m_host.setWriterMsgWnd(m_hWnd);

    // false: the update did not happen (or was declined).
    auto run = [&]() -> bool {
        if (g.dwWriterType == kTypeUnsupported || g.dwWriterType == kTypeNone) {
            Message(g.dwWriterType == kTypeNone ? IDS_NO_WRITER : IDS_WRITER_NOT_SUPPORTED);
            return false;
        }
        const DWORD status = m_host.checkFWStatus(g.dwWriterType);
        // The status is read before this check, so the writer is asked once even when the file is
        // refused for flash ROM 'J'.
        if (g.byFlashRomID == kFlashRomJ && FirmwareIdInName(file) <= kOldestFirmwareForJ) {
            const std::string text = m_app.LoadLocalString(kTextOldHardware);
            m_app.MsgBox(m_hWnd, text.c_str(), "Error", MB_OK | MB_ICONERROR);
            UpdateUI(0);
            return false;
        }
        // Status 0 (already newest) and 4 (other use) go on only after a Yes, and 2 stops with
        // code SID-02; any other status updates without asking.
        switch (status) {
        case 0:
            Message(IDS_NEWEST);
            if (YesNo(IDS_NEWEST_ASK) != IDYES) {
                return false;
            }
            break;
        case 4:
            Message(IDS_NOT_FOR_THIS_USE);
            if (YesNo(IDS_OTHER_USE_ASK) != IDYES) {
                return false;
            }
            break;
        case 2:
            Message(IDS_NO_WRITER, "SID-02");
            return false;
        default:
            break;
        }
        return SubFWUpdate(g.dwWriterType, file) != 0;
    };
    const bool done = run();
    if (done) {
        // A driver that cannot be loaded again empties the window and ends here.
        if (!RestoreAfterUpdate()) {
            EndUpdate(false);
            return;
        }
        m_host.funOperate(FUN_DISCONNECT_WRITER, 0xFF, 0, 0, 0, 0);
        const DWORD caller = g.dwCallerType;
        // The writer is reconnected only for the DOS command and Windows application callers, or
        // when the hidden connect parameter is set.
        if (caller == CALLER_TYPE_DOS_CMD || caller == CALLER_TYPE_WIN_APP ||
            m_app.m_stHideParam.m_nConnect) {
            g.dwWriterType = static_cast<DWORD>(m_host.funOperate(FUN_CONNECT_WRITER, 0xFF, 0, 0, 0, 0));
        }
    }
    EndUpdate(!done);
}

void CFWUpdateDlg::EndUpdate(bool failed) {
    // Runs on every path out of the update thread: it gives the poll and both message windows back
    // to the main window.
    m_host.restartPoll();
    OnUi([&] { m_app.m_pwndControl = m_host.mainWindow; });
    m_host.setWriterMsgWnd(m_host.mainWindow != nullptr ? m_host.mainWindow->GetSafeHwnd() : nullptr);
    SetPos(0);
    // With SetCloseAfterUpdaterOK and success, the final text stays visible for 3 s, then the
    // posted IDOK ends the dialog through WindowProc.
    if (m_bForce && !failed) {
        Sleep(kCloseDelayMs);
        UpdateUI(0);
        PostMessage(m_hWnd, WM_COMMAND, IDOK, 0);
    } else {
        UpdateUI(0);
    }
    // Cleared last, so WaitForUpdate and the destructor return only after every restore above is
    // done.
    m_bRunning.store(false);
}

bool CFWUpdateDlg::RestoreAfterUpdate() {
    _GLOBAL_INFO& g = *m_host.info;
    g.dwWriterType = m_host.reconnect();
    int bInApp = 0;
    DWORD fwId = 0;
    // Passing false keeps a failed read silent. A failed read, a writer not in its application, a
    // non-Kestrane writer, or firmware older than kFirstLcdFirmware skips all data restoring and
    // counts as success.
    const int read = m_host.inAppStatus(bInApp, fwId, false);
    m_dwCurFWVer = fwId;
    if (!read || !bInApp || g.dwWriterType != kTypeKestrane || m_dwCurFWVer < kFirstLcdFirmware) {
        return true;
    }
    m_host.setSlaveIC(0);
    Message(IDS_LCD_UPDATING);
    // Mode 0 with a burn count limit of 10; the security writer's second download (mode 2) runs
    // only after a firmware type change.
    if (!m_host.downloadLCDData(0, 10)) {
        Message(IDS_LCD_FAILED);
    } else {
        if (m_bFwTypeChange) {
            if (m_app.m_bSecurityMode) {
                m_host.downloadLCDData(2, 10);
            }
            // selectIC can change the file name and opened flag, so both are saved first and put
            // back, and then the user's file is reopened.
            const std::string fileName = m_app.m_strFileName;
            const int opened = m_host.hasFileOpened();
            m_host.selectIC(kLcdControllerIC);
            m_app.m_strFileName = fileName;
            m_host.setHasFileOpened(opened);
            if (!fileName.empty()) {
                m_host.openMainFile(fileName);
            }
        }
        Message(IDS_UPDATE_OK);
    }

    const _stBODYINFO* body = g.pBody;
    // strnlen stops at the array's end, so a name that fills szBody without a terminator still
    // reads correctly.
    const std::string ic = body != nullptr
                               ? std::string(body->szBody, strnlen(body->szBody, sizeof body->szBody))
                               : std::string();
    if (body != nullptr) {
        m_host.setSlaveIC(SlaveICFromOID(body->nOID));
    }
    // An IC whose driver cannot be loaded empties the main window and returns false, and no device
    // data is downloaded.
    if (!ic.empty() && !m_host.getDeviceInfo(ic)) {
        m_app.ShowMsgByID(IDS_DRIVER_FAILED, "Error", 1, "", 1, nullptr);
        m_host.initToEmptyUI();
        return false;
    }
    // The writer's own data as it gave them back; a writer that lost them in the
    // update gets the selected IC's data again.
    bool kept = m_host.installKeptDeviceData();
    if (!kept && !ic.empty()) {
        kept = m_host.loadDeviceData() != 0;
    }
    Sleep(kDeviceDataDelayMs);
    auto download = [&](int kind) { return m_host.funOperate(FUN_DOWNLOAD, kind, 0, 0, 0, 0) == 0; };
    // Each download runs only if the previous one succeeded; file information is sent only after
    // the partial-lock map.
    if (kept && download(DATA_TYPE_DEVICE_DESCRIPTION) && download(DATA_TYPE_RC_CALIBRATION)) {
        if (download(DATA_TYPE_PARTIAL_LOCK_MAP)) {
            download(DATA_TYPE_FILE_INFORMATION);
        }
    }
    return true;
}

int CFWUpdateDlg::CheckResetOK(DWORD expectedType) {
    // The restart needs time before the first reconnect; then at most kReconnectTries attempts
    // follow, 1 ms apart.
    Sleep(kResetWaitMs);
    for (int i = 0; i < kReconnectTries; ++i) {
        const DWORD type = m_host.reconnect();
        if (type != kTypeNone) {
            // The first type other than "none" decides. An expected Kestrane variant also accepts
            // a plain Kestrane, while a different type returns 0 at once instead of retrying.
            return type == expectedType || (expectedType == kTypeKestraneVariant && type == kTypeKestrane)
                       ? 1
                       : 0;
        }
        Sleep(1);
    }
    return 0;
}

int CFWUpdateDlg::SubFWUpdate(DWORD writerType, const std::string& file) {
    _GLOBAL_INFO& g = *m_host.info;
    SetPos(kPosStart);
    Message(IDS_UPDATING);
    const DWORD status = m_host.checkFWStatus(writerType);
    // Every writer operation here uses 0xFF as its first parameter and counts only a 0 result as
    // success.
    auto op = [&](unsigned code) { return m_host.funOperate(code, 0xFF, 0, 0, 0, 0) == 0; };
    BYTE* const savedTemp = g.pbyTempBuf;
    const DWORD savedTempLen = g.dwTempBufLen;
    auto useBuffer = [&](std::vector<BYTE>& buffer) {
        g.pbyTempBuf = buffer.data();
        g.dwTempBufLen = static_cast<DWORD>(buffer.size());
    };

    // The whole image is read and checked before the writer loses anything: a bad
    // file must never leave the writer with only its boot loader.
    const std::optional<std::vector<BYTE>> image = LoadFirmwareImage(file);
    std::vector<BYTE> written;
    std::vector<BYTE> readBack;
    // Step codes become the " (SID-nn)" suffix: 4 marks an unreadable image, and the others number
    // the writer steps. Once a step fails, the later steps are skipped, but the progress positions
    // still advance to kPosDone.
    int failedStep = image ? 0 : 4;

    if (failedStep == 0 && !op(FUN_ERASE_SIGNATURE)) {
        failedStep = 1;
    }
    SetPos(kPosSignatureErased);
    if (failedStep == 0) {
        Sleep(kBootLoaderWaitMs);
        // A running application restarts into its boot loader once its signature is gone.
        if ((status == 0 || status == 1) && !CheckResetOK(writerType)) {
            failedStep = 2;
        }
    }
    SetPos(kPosBootLoader);
    if (failedStep == 0 && !op(FUN_ERASE_FW)) {
        failedStep = 3;
    }
    SetPos(kPosErased);
    if (failedStep == 0) {
        // The writer gets a copy, so the loaded image stays intact for the comparison after the
        // read-back.
        written = *image;
        useBuffer(written);
        if (!op(FUN_WRITE_FW)) {
            failedStep = 5;
        }
    }
    SetPos(kPosWritten);
    if (failedStep == 0) {
        // The read buffer is pre-filled with 0xFF and sized to the full image, so a short read
        // shows up as a mismatch (step 7).
        readBack.assign(kFwImageSize, 0xFF);
        useBuffer(readBack);
        if (!op(FUN_READ_FW)) {
            failedStep = 6;
        } else if (readBack != *image) {
            failedStep = 7;
        }
    }
    SetPos(kPosCompared);
    // Only a firmware read back whole and equal is validated.
    if (failedStep == 0 && !op(FUN_WRITE_SIGNATURE)) {
        failedStep = 8;
    }
    SetPos(kPosSigned);
    if (failedStep == 0 && !CheckResetOK(writerType)) {
        failedStep = 9;
    }
    // The writer is disconnected and the record's buffer restored whether or not a step failed.
    op(FUN_DISCONNECT_WRITER);
    SetPos(kPosDone);
    g.pbyTempBuf = savedTemp;
    g.dwTempBufLen = savedTempLen;
    if (failedStep == 0) {
        Message(IDS_UPDATE_OK);
        return 1;
    }
    char suffix[16];
    // Example: a read-back mismatch gives " (SID-07)", which fits the 16-byte buffer.
    std::snprintf(suffix, sizeof suffix, " (SID-%02d)", failedStep);
    Message(IDS_UPDATE_FAILED, suffix);
    return 0;
}

} // namespace fwupdate
