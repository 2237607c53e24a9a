/*
 * Runs the writer firmware update dialog over a window handle of its own and an FWUpdateHost that
 * reaches the writer and the main window. OnInitDialog stops the host's poll, reconnects and reads
 * the firmware status. It then fills m_state's two rows (firmware and LCD data, current and new)
 * and the revised list, ending with IDCANCEL on any refusal. OnStart checks the files again and
 * hands UpdateFWProcess to a worker thread. Messages to the handle update m_state through
 * WindowProc, and onChanged tells the view.
 */
#include "tessaro/settings/FWUpdateDlg.h"
#include "tessaro/settings/FWUpdateDetail.h"

#include "common/ByteOrder.h"
#include "common/GlobalInfo.h"
#include "platform/regular_file.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/StageB.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/resources/StringTable.h"
#include "tessaro/settings/FWUpdateImage.h"
#include "tessaro/settings/FWUpdateTexts.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterProtocol.h"

#include <filesystem>
#include <optional>

namespace fwupdate {

using namespace detail;

CFWUpdateDlg::CFWUpdateDlg(CTessaroApp& app, FWUpdateHost host) : m_app(app), m_host(std::move(host)) {
    m_hWnd = CreateWindowHandle(
        [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(msg, wParam, lParam); });
}

CFWUpdateDlg::~CFWUpdateDlg() {
    // The worker is waited for first, so nothing the update runs still uses this dialog or its
    // handle when they go.
    WaitForUpdate();
    // The application must never keep a message window that is gone.
    if (m_app.m_pwndControl == this) {
        m_app.m_pwndControl = m_host.mainWindow;
    }
    DestroyWindow(m_hWnd);
}

LRESULT CFWUpdateDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_FUN_MESSAGE: {
        // The state's answer goes back to the sender after onChanged lets the view redraw.
        const LRESULT r = m_state.CommMessage(wParam, lParam);
        if (onChanged) {
            onChanged();
        }
        return r;
    }
    case WM_COMMAND:
        if (wParam == IDOK) {
            End(IDOK);
        }
        return 0;
    default:
        return 0;
    }
}

void CFWUpdateDlg::OnUi(const std::function<void()>& fn) {
    platform::RunOnWindowThread(m_hWnd, fn);
}

void CFWUpdateDlg::SetPos(int pos) {
    // Sending rather than changing m_state directly keeps every state change inside WindowProc,
    // even when called from the worker.
    SendMessage(m_hWnd, WM_FUN_MESSAGE, FUN_MSG_POS, pos);
}

void CFWUpdateDlg::UpdateUI(int bBusy) {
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
    const std::string text = m_app.LoadLocalString(std::string(tessaro::LoadStringResource(id)));
    return m_app.MsgBox(m_hWnd, text.c_str(), "Warning", MB_YESNO | MB_ICONWARNING);
}

void CFWUpdateDlg::End(int result) {
    // Only the first result counts: after OnInitDialog's IDCANCEL, a later IDOK neither changes
    // m_nResult nor calls onEnd again.
    if (m_nResult != 0) {
        return;
    }
    m_nResult = result;
    if (onEnd) {
        onEnd(result);
    }
}

std::string CFWUpdateDlg::GetDlgItemText(int id) const {
    // Only the message item is backed by the state; other ids read as empty, and writes to them
    // are dropped.
    return id == IDC_MESSAGE ? m_state.message : std::string{};
}

void CFWUpdateDlg::SetDlgItemText(int id, const std::string& text) {
    if (id == IDC_MESSAGE) {
        m_state.message = text;
    }
}

// ---- opening -------------------------------------------------------------------------------

int CFWUpdateDlg::OnInitDialog() {
    _GLOBAL_INFO& g = *m_host.info;
    // The poll stays stopped while the dialog talks to the writer. Each return restarts it exactly
    // once; on the LCD refusal the restart happens inside UpdateGPUList.
    m_host.killPoll();
    m_dwWriterType = m_host.reconnect();
    if (m_dwWriterType == kTypeUnsupported || m_dwWriterType == kTypeNone) {
        Message(m_dwWriterType == kTypeNone ? IDS_NO_WRITER_CONNECTED : IDS_WRITER_NOT_SUPPORTED);
        m_host.restartPoll();
        End(IDCANCEL);
        return 0;
    }
    int bInApp = 0;
    // bInApp decides below whether the writer's current firmware version is shown at all.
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
    m_bCustomized = 1;
    if (m_dwWriterType == kTypeOstrelPlus) {
        m_state.rows[0].name = "OstrelPlus F/W";
        revised = folder + "/History/Ostrel plus FW Revised List.txt";
        // Only the low 16 bits carry the OstrelPlus version; its minor version stays 0.
        nfw = m_app.m_dwPlusFWVer & 0xFFFF;
        m_sFWFile = m_app.m_strPlusFWPathName;
    } else {
        m_state.rows[0].name = "Kestrane F/W";
        revised = folder + "/History/Kestrane FW Revised List.txt";
        const CFWManage::Wanted wanted = CFWManage::WantedFW(
            g.pBody != nullptr ? g.pBody->dwCustomizedFWVersion : 0, m_app.m_bSecurityMode != 0);
        nfw = wanted.nfw;
        m_bCustomized = wanted.customized;
        bTrimLDO = wanted.trimLdo ? 1 : 0;
        const std::filesystem::path dir = folder + "/WriterFW";
        // The file written is the one whose version the row shows: the search that
        // found the minor version (the newest file for C/D identifiers and in
        // newest-file mode) also names the file.
        std::filesystem::path file;
        CFWManage::CheckFWFile(dir, static_cast<WORD>(nfw), m_bCustomized, minor, &file);
        if (file.filename().empty()) {
            // Nothing to write: the name without a minor version, which Start reports missing.
            BYTE ignored = 0;
            file = CFWManage::GetFullPath(dir, static_cast<WORD>(nfw), 0, ignored);
        }
        m_sFWFile = file.string();
    }
    m_wNewFW = static_cast<WORD>(nfw);
    // A minor version equal to writer::firmware::kSignature1 is cleared to 0 before it is
    // displayed.
    if (g.byMinVer == writer::firmware::kSignature1) {
        g.byMinVer = 0;
    }
    m_state.rows[0].current =
        bInApp ? FirmwareVersionText(m_dwCurFWVer, g.byMinVer) : FirmwareVersionText(std::nullopt, 0);
    m_state.rows[0].next = FirmwareVersionText(nfw, minor);
    // On refusal, UpdateGPUList has already restarted the poll and shown its message.
    if (!UpdateGPUList(nfw, bInApp, bTrimLDO)) {
        End(IDCANCEL);
        return 0;
    }
    UpdateRevisedList(revised);
    m_host.restartPoll();
    return 1;
}

int CFWUpdateDlg::UpdateGPUList(DWORD nfw, int bInApp, int bTrimLDO) {
    FWRow& row = m_state.rows[1];
    DWORD version = 0;
    // The first match wins: OstrelPlus beats security mode, and security mode beats TrimLDO.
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
    // LCD data is read back only under application firmware: on an OstrelPlus, or on a Kestrane
    // from kFirstLcdFirmware on. Otherwise current stays empty.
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
        writer::FirmwareNumber(nfw) > kFirstFirmwareNeedingNewLcd) {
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
    const bool older = m_dwWriterType == kTypeOstrelPlus;
    // The blocks are the dialog's own; the record's scratch buffer is given back as it was.
    BYTE* const savedTemp = g.pbyTempBuf;
    const DWORD savedTempLen = g.dwTempBufLen;
    auto upload = [&](std::vector<BYTE>& block, int p4, int p5) {
        g.pbyTempBuf = block.data();
        g.dwTempBufLen = static_cast<DWORD>(block.size());
        const int r = m_host.funOperate(FUN_UPLOAD, DATA_TYPE_LCD_DATA, 0, 0, p4, p5);
        g.pbyTempBuf = savedTemp;
        g.dwTempBufLen = savedTempLen;
        return r == 0;
    };
    // A head of kLcdHeadLength bytes yields the full length, and the whole block is then read; a
    // length of 0 stops here.
    std::vector<BYTE> block(kLcdHeadLength, 0);
    if (!upload(block, dbg, 1)) {
        return 0;
    }
    const WORD length = stageb::LcdReadBackLength(m_dwWriterType, block);
    if (length == 0) {
        return 0;
    }
    block.assign(length, 0);
    // An OstrelPlus's second read passes 0 for both last arguments; other writers repeat the debug
    // flag and 1.
    if (!(older ? upload(block, 0, 0) : upload(block, dbg, 1))) {
        return 0;
    }
    // The version is two little-endian bytes at offset 5 (OstrelPlus) or 2; for example, 0x34 0x12
    // at offset 2 give 0x1234. A short block or a bad checksum leaves ver at 0.
    const std::size_t versionAt = older ? 5 : 2;
    if (block.size() < versionAt + 2 || !m_host.checkROMChecksum(block.data(), length)) {
        return 0;
    }
    ver = quillon::Le16(&block[versionAt]);
    return 1;
}

void CFWUpdateDlg::UpdateRevisedList(const std::string& path) {
    const auto bytes = platform::ReadRegularFile(path.c_str());
    if (!bytes) {
        m_state.revised = kTextOpenRevisedFailed;
        return;
    }
    std::string s(bytes->begin(), bytes->end());
    std::erase(s, '\r');
    m_state.revised = std::move(s);
}

// ---- Start ---------------------------------------------------------------------------------

void CFWUpdateDlg::OnStart() {
    // Ignored while an update runs or while the state has Start disabled.
    if (m_bRunning.load() || !m_state.startEnabled) {
        return;
    }
    auto error = [this](const char* text, int bTranslate) {
        m_app.ShowMsgByString(text, m_hWnd, "Error", bTranslate, "", 1, 0);
    };
    if (!Exists(m_sFWFile)) {
        error(kTextNoFwFile, 1);
        return;
    }
    if (!Exists(m_sLCDFWFile)) {
        error(kTextNoLcdFile, 1);
        return;
    }
    // Kestrane files are rechecked against the version and customization chosen in OnInitDialog.
    // NO_FILE reports a missing file and any other answer but YES_FILE reports it unsupported,
    // both with translation flag 0.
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
    // m_bRunning, set through StartWorker, is what OnStart, OnExit and WaitForUpdate check.
    tessaro::StartWorker(m_worker, m_bRunning, [this] { UpdateFWProcess(); });
}

void CFWUpdateDlg::OnExit() {
    if (!m_bRunning.load() && m_state.quitEnabled) {
        End(IDCANCEL);
    }
}

void CFWUpdateDlg::WaitForUpdate() {
    // Messages keep being handled every 10 ms while the flag is up, so anything sent to this
    // window during the update is still delivered. The join then reaps the thread.
    while (m_bRunning.load()) {
        WaitAndPumpMessages(10);
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

} // namespace fwupdate
