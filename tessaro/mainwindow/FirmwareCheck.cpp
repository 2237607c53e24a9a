// Whether the writer's firmware fits the selected IC before a download, the
// writer-support check of the download, and the F/W Update command: the gang
// writer through the outside updater, the others through the update dialog.
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/MainView.h"

#include "tessaro/core/App.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/core/StandardFirmware.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/OutsideProgram.h"
#include "tessaro/mainwindow/Unattended.h"
#include "tessaro/mainwindow/WriterDialogs.h"
#include "tessaro/resources/StringIds.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterModels.h"

using namespace mainui;

namespace {

constexpr int kDialogCancelled = 2;
constexpr BYTE kPowerOnIndexNeedsKestrane = 14;

} // namespace

// ---- the check before a download ----------------------------------------------------------

int CMainUI::CheckFWUpdate(int bAsk) {
    _GLOBAL_INFO& g = *m_pInfo;
    if (writer::NeedsStandardFirmware(g.dwWriterType)) {
        if (g.dwFwVer == tessaro::StandardFirmwareOf(g.dwWriterType)) {
            return 1;
        }
        m_pApp->ShowMsgByID(IDS_INVALID_FW, "Error", 1, "", 1, m_hWnd);
        return 0;
    }

    const _stBODYINFO* body = g.pBody;
    const CFWManage::Wanted fw =
        CFWManage::WantedFW(body != nullptr ? body->dwCustomizedFWVersion : 0, m_pApp->m_bSecurityMode != 0);
    const DWORD wanted = fw.nfw;
    const int special = fw.customized;
    const std::string folder = m_pApp->m_sCurPath + "/WriterFW";

    int result = 1;
    const bool mustUpdate = bAsk != 0 || CFWManage::CheckUpdate(folder, g.dwFwVer, g.byMinVer, wanted) != 0;
    // A download that a console's command runs has nobody at the window to run the
    // update it would wait on.
    const bool unattended = m_bInCopyData || CallerType() == CALLER_TYPE_DOS_CMD;
    if (mustUpdate) {
        if (bAsk == 0) {
            const std::string text = LoadLocalString("Update Firmware to proceed");
            m_pApp->MsgBox(m_hWnd, text.c_str(), "Warning!!!", MB_OK);
        }
        BYTE version = 0;
        switch (CFWManage::CheckFWFile(folder, static_cast<WORD>(wanted), special, version)) {
        case NO_SUPPORT:
            m_pApp->ShowMsgByString("This IC is not supported now by the current software version!", m_hWnd,
                                    "Error", 1, "", 1, 0);
            result = 0;
            break;
        case NO_FILE:
            m_pApp->ShowMsgByString("ERR_0040: No F/W File found in directory \"WriterFW\"", m_hWnd, "Error",
                                    1, "", 1, 0);
            result = 0;
            break;
        case YES_FILE: {
            m_CustomizedFW = 1;
            if (unattended) {
                m_pApp->ShowMsgByString(kFirmwareUpdateUnattended, m_hWnd, "Error", 1, "", 1, 0);
                result = 0;
                break;
            }
            const auto& dialog = GetWriterDialogHandlers().firmwareUpdate;
            const int answer = dialog ? dialog(m_bWarningColor.load(), true) : kDialogCancelled;
            if (answer == kDialogCancelled) {
                result = 0;
            } else {
                SetWarningColor(0);
            }
            break;
        }
        default:
            break;
        }
    }
    // The firmware text of the window is renewed by the next poll.
    return result;
}

// ---- which writers take the IC -------------------------------------------------------------

int CMainUI::CheckThisWriterSupportThisIC() {
    const _GLOBAL_INFO& g = *m_pInfo;
    const _stBODYINFO* body = g.pBody;
    const BYTE powerOn = body != nullptr ? body->byPowerOnIdx : 0;
    bool supported = true;
    bool shown = false;
    auto refuse = [&](const char* text) {
        m_pApp->ShowMsgByString(text, nullptr, "Error", 1, "", 1, 0);
        shown = true;
        supported = false;
    };

    if (g.dwWriterType == writer::WRITER_OSTREL_PLUS && g.dwFwVer <= writer::kFwIdOstrelPlusEarly) {
        if (powerOn == kPowerOnIndexNeedsKestrane) {
            refuse(kFwTooOld);
        } else {
            supported = g.dwFwVer <= writer::kFwIdOstrelPlusBasic && body != nullptr &&
                        body->nBodyType == 1 && (powerOn == 0 || powerOn == 1 || powerOn == 9);
        }
    } else if (!writer::ModelOf(g.dwWriterType).powersKestraneOnlyIcs &&
               powerOn == kPowerOnIndexNeedsKestrane) {
        refuse("This writer cannot support this IC! Please use Kestrane");
    }
    if (m_pEncryAPF && !writer::OpensEncryptedFiles(g.dwWriterType, g.dwFwVer)) {
        if (!shown) {
            refuse("Your Writer's F/W is too old to support this function !");
        }
        supported = false;
    }
    if (!supported && !shown) {
        refuse(kFwTooOld);
    }
    return supported ? 1 : 0;
}

// ---- the F/W Update command ----------------------------------------------------------------

void CMainUI::OnToolFwUpdate() {
    // The command talks to the writer: never beside an operation, never beside the poll.
    if (!tessaro::ClaimBusyToken(m_bProgCmdToken)) {
        return;
    }
    // Which writer it is, the gang writer or another, its connect tells: an exchange,
    // on the operation worker while the window goes on serving.
    const int type = RunServingWindow([this] {
        MyKillTimer();
        return FunOperate(FUN_CONNECT_WRITER, 0xFF, 0, 0, 0, 0);
    });
    if (writer::ModelOf(static_cast<DWORD>(type)).updatedOutside) {
        const std::string program = m_pApp->m_sCurPath + "/" + std::string(kFirmwareUpdaterName);
        // One argument each, as the updater reads them; a path may hold blanks or quotes.
        const std::vector<std::string> args{"MFW=" + m_pApp->m_strGangMasterPathName,
                                            "SFW=" + m_pApp->m_strGangSlavePathName,
                                            "LANG=" + m_pApp->m_sCurLang};
        OutsideProcess process = StartOutsideProgram(program, args);
        if (!process.started) {
            const std::string text = LoadLocalString("The update program does not exist!!!");
            m_pApp->MsgBox(m_hWnd, text.c_str(), "Error", MB_OK);
            MySetTimer();
            m_bProgCmdToken.store(0);
            return;
        }
        // The poll stays off and the window hidden until the updater has ended.
        if (auto* view = dynamic_cast<CMainView*>(m_pView)) {
            OnUiThread([view] { view->ShowWindow(false); });
        }
        m_bFwUpdaterRunning.store(true);
        if (m_fwUpdateWaiter.joinable()) {
            m_fwUpdateWaiter.join();
        }
        m_fwUpdateWaiter = std::jthread([this, wait = std::move(process.wait)] {
            wait();
            OnUiThread([this] {
                if (auto* view = dynamic_cast<CMainView*>(m_pView)) {
                    view->ShowWindow(true);
                }
                MySetTimer();
            });
            m_bFwUpdaterRunning.store(false);
        });
        m_bProgCmdToken.store(0);
        return;
    }
    if (!m_pApp->m_strFileName.empty()) {
        CheckFWUpdate(1);
    } else if (const auto& dialog = GetWriterDialogHandlers().firmwareUpdate) {
        dialog(m_bWarningColor.load(), false);
    }
    MySetTimer();
    m_bProgCmdToken.store(0);
}
