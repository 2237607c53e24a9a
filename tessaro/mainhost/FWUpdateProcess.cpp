// The update thread of the firmware update dialog: the checks before anything is
// touched, the write sequence with its step numbers and progress positions, and
// what the writer gets back afterwards.
#include "tessaro/settings/FWUpdateDetail.h"
#include "tessaro/settings/FWUpdateDlg.h"

#include "common/GlobalInfo.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/mainwindow/StageB.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/settings/FWUpdateImage.h"
#include "tessaro/settings/FWUpdateTexts.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterProtocol.h"

#include <cstdio>
#include <filesystem>
#include <optional>

namespace fwupdate {

using namespace detail;

// ---- the update thread ---------------------------------------------------------------------

void CFWUpdateDlg::UpdateFWProcess() {
    _GLOBAL_INFO& g = *m_host.info;
    const std::string file = m_sFWFile;
    m_host.killPoll();
    g.dwWriterType = m_host.reconnect();
    OnUi([&] {
        const int range[2] = {0, 100};
        m_state.CommMessage(FUN_MSG_RANGE, reinterpret_cast<LPARAM>(range));
        m_state.CommMessage(FUN_MSG_POS, 0);
        m_state.UpdateUI(1);
        m_app.m_pwndControl = this;
        if (onChanged) {
            onChanged();
        }
    });
    m_host.setWriterMsgWnd(m_hWnd);

    // false: the update did not happen (or was declined).
    auto run = [&]() -> bool {
        if (g.dwWriterType == kTypeUnsupported || g.dwWriterType == kTypeNone) {
            Message(g.dwWriterType == kTypeNone ? IDS_NO_WRITER_CONNECTED : IDS_WRITER_NOT_SUPPORTED);
            return false;
        }
        const DWORD status = m_host.checkFWStatus(g.dwWriterType);
        if (g.byFlashRomID == kFlashRomJ && FirmwareIdInName(file) <= kOldestFirmwareForJ) {
            const std::string text = m_app.LoadLocalString(kTextOldHardware);
            m_app.MsgBox(m_hWnd, text.c_str(), "Error", MB_OK | MB_ICONERROR);
            return false;
        }
        switch (status) {
        case 0:
            Message(IDS_NEWEST);
            if (YesNo(IDS_NEWEST_ASK) != IDYES) {
                return false;
            }
            break;
        case 4:
            Message(IDS_NOT_SUPPORTED_FW);
            if (YesNo(IDS_OTHER_USE_ASK) != IDYES) {
                return false;
            }
            break;
        case 2:
            Message(IDS_NO_WRITER_CONNECTED, "SID-02");
            return false;
        default:
            break;
        }
        return SubFWUpdate(g.dwWriterType, status, file) != 0;
    };
    const bool done = run();
    if (done) {
        RestoreAfterUpdate();
        // Whether or not the IC's data could be given back, the writer runs the new
        // firmware: the window's poll finds it disconnected, connects it again and
        // reads that firmware, which every later download is checked against.
        m_host.funOperate(FUN_DISCONNECT_WRITER, 0xFF, 0, 0, 0, 0);
        const DWORD caller = g.dwCallerType;
        if (caller == CALLER_TYPE_DOS_CMD || caller == CALLER_TYPE_WIN_APP ||
            m_app.m_stHideParam.m_nConnect) {
            g.dwWriterType = static_cast<DWORD>(m_host.funOperate(FUN_CONNECT_WRITER, 0xFF, 0, 0, 0, 0));
        }
    }
    EndUpdate(!done);
}

void CFWUpdateDlg::EndUpdate(bool failed) {
    m_host.restartPoll();
    OnUi([&] { m_app.m_pwndControl = m_host.mainWindow; });
    m_host.setWriterMsgWnd(m_host.mainWindow != nullptr ? m_host.mainWindow->GetSafeHwnd() : nullptr);
    SetPos(0);
    if (m_bForce && !failed) {
        Sleep(kCloseDelayMs);
        UpdateUI(0);
        PostMessage(m_hWnd, WM_COMMAND, IDOK, 0);
        m_bRunning.store(false);
        return;
    }
    // The buttons come back and the update is over in one step on the user-interface
    // thread, so that a Start or Quit pressed as soon as they show is taken.
    OnUi([this] {
        m_state.UpdateUI(0);
        m_bRunning.store(false);
        if (onChanged) {
            onChanged();
        }
    });
}

void CFWUpdateDlg::RestoreAfterUpdate() {
    _GLOBAL_INFO& g = *m_host.info;
    g.dwWriterType = m_host.reconnect();
    int bInApp = 0;
    DWORD fwId = 0;
    const int read = m_host.inAppStatus(bInApp, fwId, false);
    m_dwCurFWVer = fwId;
    if (!read || !bInApp || g.dwWriterType != kTypeKestrane || m_dwCurFWVer < kFirstLcdFirmware) {
        return;
    }
    m_host.setSlaveIC(0);
    Message(IDS_LCD_UPDATING);
    if (!m_host.downloadLCDData(0, 10)) {
        Message(IDS_LCD_FAILED);
    } else {
        if (m_bFwTypeChange) {
            if (m_app.m_bSecurityMode) {
                m_host.downloadLCDData(2, 10);
            }
            const std::string fileName = m_app.m_strFileName;
            const int opened = m_host.hasFileOpened();
            m_host.selectIC(stageb::kLcdController);
            m_app.m_strFileName = fileName;
            m_host.setHasFileOpened(opened);
            if (!fileName.empty()) {
                m_host.openMainFile(fileName);
            }
        }
        Message(IDS_UPDATE_OK);
    }

    const _stBODYINFO* body = g.pBody;
    const std::string ic = body != nullptr
                               ? std::string(body->szBody, strnlen(body->szBody, sizeof body->szBody))
                               : std::string();
    if (body != nullptr) {
        m_host.setSlaveIC(icselect::IsSlaveOid(body->nOID) ? 1 : 0);
    }
    if (!ic.empty() && !m_host.getDeviceInfo(ic)) {
        if (!m_host.slaveFailureShown || !m_host.slaveFailureShown()) {
            m_app.ShowMsgByID(IDS_LOAD_DRIVER_FAILED, "Error", 1, "", 1, nullptr);
        }
        // The main window is emptied as itself: while the update runs the dialog is
        // the message window, and the emptied title would go to the dialog.
        OnUi([&] { m_app.m_pwndControl = m_host.mainWindow; });
        m_host.initToEmptyUI();
        return;
    }
    // The writer's own data as it gave them back; a writer that lost them in the
    // update gets the selected IC's data again.
    bool kept = m_host.installKeptDeviceData();
    if (!kept && !ic.empty()) {
        kept = m_host.loadDeviceData() != 0;
    }
    Sleep(kDeviceDataDelayMs);
    auto download = [&](int kind) { return m_host.funOperate(FUN_DOWNLOAD, kind, 0, 0, 0, 0) == 0; };
    if (kept && download(DATA_TYPE_DEVICE_DESCRIPTION) && download(DATA_TYPE_RC_CALIBRATION)) {
        if (download(DATA_TYPE_PARTIAL_LOCK_MAP)) {
            download(DATA_TYPE_FILE_INFORMATION);
        }
    }
}

int CFWUpdateDlg::CheckResetOK(DWORD expectedType) {
    Sleep(kResetWaitMs);
    for (int i = 0; i < kReconnectTries; ++i) {
        const DWORD type = m_host.reconnect();
        if (type != kTypeNone) {
            return type == expectedType || (expectedType == kTypeKestraneVariant && type == kTypeKestrane)
                       ? 1
                       : 0;
        }
        Sleep(1);
    }
    return 0;
}

int CFWUpdateDlg::SubFWUpdate(DWORD writerType, DWORD status, const std::string& file) {
    _GLOBAL_INFO& g = *m_host.info;
    SetPos(kPosStart);
    Message(IDS_UPDATING);
    auto op = [&](unsigned code) { return m_host.funOperate(code, 0xFF, 0, 0, 0, 0) == 0; };
    BYTE* const savedTemp = g.pbyTempBuf;
    const DWORD savedTempLen = g.dwTempBufLen;
    auto useBuffer = [&](std::vector<BYTE>& buffer) {
        g.pbyTempBuf = buffer.data();
        g.dwTempBufLen = static_cast<DWORD>(buffer.size());
    };

    // The whole image is read and checked before the writer loses anything: a bad
    // file must never leave the writer with only its boot loader.
    quillon::fwhex::Outcome refusal;
    const std::optional<std::vector<BYTE>> image = LoadFirmwareImage(file, &refusal);
    std::vector<BYTE> written;
    std::vector<BYTE> readBack;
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
        written = *image;
        useBuffer(written);
        if (!op(FUN_WRITE_FW)) {
            failedStep = 5;
        }
    }
    SetPos(kPosWritten);
    if (failedStep == 0) {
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
    op(FUN_DISCONNECT_WRITER);
    SetPos(kPosDone);
    g.pbyTempBuf = savedTemp;
    g.dwTempBufLen = savedTempLen;
    if (failedStep == 0) {
        Message(IDS_UPDATE_OK);
        return 1;
    }
    char step[16];
    std::snprintf(step, sizeof step, " (SID-%02d)", failedStep);
    std::string suffix = step;
    // A file the update cannot program says which line and why.
    if (!image) {
        const auto translate = [this](const quillon::fwhex::ProblemText& t) {
            return m_app.LoadLocalFormat(t.format);
        };
        suffix += " " + quillon::fwhex::Describe(refusal, translate);
    }
    Message(IDS_UPDATE_FAILED, suffix);
    return 0;
}

} // namespace fwupdate
