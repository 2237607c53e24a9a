// The Setting menu's choices that travel to the writer with the chip data: buzzer
// level, security mode, LCD display mode and the lock on uploads, with the
// command-update handlers that tick and grey their entries. A change the writer
// must hold downloads again at once.
#include "platform/msgbox.h"
#include "tessaro/core/App.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/MainView.h"
#include "tessaro/settings/SimplyLCMDlg.h"
#include "tessaro/settings/ToolDialogs.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterModels.h"

#include <functional>

namespace {

constexpr BYTE kLcmDefault = 0x1F;
constexpr BYTE kLockUploadOn = 0xFF;
constexpr BYTE kMinPromWidthForSecurity = 13;
constexpr int kFirmwareText = 1217;

} // namespace

bool CMainUI::OnWriterSettingCommand(UINT command) {
    switch (command) {
    case mainui::ID_BUZZER_GREAT:
        SetBuzzerMode(3);
        return true;
    case mainui::ID_BUZZER_LITTLE:
        SetBuzzerMode(2);
        return true;
    case mainui::ID_BUZZER_MUTE:
        SetBuzzerMode(1);
        return true;
    case mainui::ID_BUZZER_ALERT:
        SetBuzzerMode(0);
        return true;
    case mainui::ID_SECURITY_ON:
        OnSecurityMode(1);
        return true;
    case mainui::ID_SECURITY_OFF:
        OnSecurityMode(0);
        return true;
    case mainui::ID_LCM_DEFAULT:
        ChangeAndDownloadAgain([this] { m_byLcmValue = kLcmDefault; });
        return true;
    case mainui::ID_LCM_SIMPLE: {
        CSimplyLCMDlg dialog(*m_pApp, m_byLcmValue, m_strProductName);
        if (tessaro::RunToolDialog(dialog) == IDOK) {
            ChangeAndDownloadAgain([this, lcm = dialog.GetLCMResult(), name = dialog.GetProductName()] {
                m_byLcmValue = lcm;
                m_strProductName = name;
            });
        }
        return true;
    }
    case mainui::ID_SETTING_LOCK_UPLOAD:
        OnLockUpload();
        return true;
    default:
        return false;
    }
}

void CMainUI::SetBuzzerMode(int level) {
    if (m_pInfo != nullptr && !writer::ModelOf(m_pInfo->dwWriterType).hasBuzzerSetting) {
        m_pApp->MsgBox(
            m_hWnd,
            m_pApp->LoadLocalString("Buzzer functions are only for Kestrane Firmware V010D or later version!")
                .c_str(),
            "Error", MB_OK);
        return;
    }
    ChangeAndDownloadAgain([this, level] {
        m_nPecvSound = m_nSoundLevel;
        m_nSoundLevel = level;
    });
}

void CMainUI::OnLockUpload() {
    ChangeAndDownloadAgain([this] {
        tessaro::CMenuModel* menu = GetMenu();
        tessaro::CMenuModel::Item* item =
            menu != nullptr ? menu->FindItem(mainui::ID_SETTING_LOCK_UPLOAD) : nullptr;
        const bool ticked = item != nullptr ? item->checked : m_byLockUpload != 0;
        m_byLockUpload = ticked ? 0 : kLockUploadOn;
        if (item != nullptr) {
            item->checked = !ticked;
        }
        m_pApp->m_dwSWState = 0;
        UpdateUI(1, 1, 1, 0, 1, 1, 1, 0, "");
    });
}

bool CMainUI::AskPackageBeforeDownloadAgain() {
    // A window that switched in (RFID, P-Timer) and holds the user interface hands its
    // own download, and asks itself.
    if (m_pApp->m_pwndControl != this || m_bProgCmdToken.load() != 0 || !DownloadAsksPackage()) {
        return true;
    }
    if (!RunDownloadPackageDialog(Selectable3V(*m_pInfo->pBody))) {
        return false;
    }
    m_bIgnoreSelPack = 1; // answered: the download does not ask again
    return true;
}

void CMainUI::ChangeAndDownloadAgain(const std::function<void()>& change) {
    if (!AskPackageBeforeDownloadAgain()) {
        return;
    }
    change();
    DownloadAgain();
}

void CMainUI::OnSecurityMode(int on) {
    // Writer access from the window: never while an operation runs, and never
    // beside the poll.
    if (!tessaro::ClaimBusyToken(m_bProgCmdToken)) {
        return;
    }
    m_pApp->m_bSecurityMode = on;
    ShowDlgItem(mainui::IDC_SECURITY_MODE, on != 0);
    EnableMenuAndOp();
    SetWarningColor(0);
    // The firmware's type is the writer's answer: asked on the operation worker, while
    // the window goes on serving and the busy flag keeps every other operation out.
    const bool known = RunServingWindow([this] {
                           MyKillTimer();
                           return FunOperate != nullptr && m_pInfo != nullptr &&
                                          FunOperate(FUN_GET_WRITER_VERSION_EX, 0xFF, 0, 0, 0, 0) == 0
                                      ? 1
                                      : 0;
                       }) != 0;
    FinishOperation();
    const BYTE unsuited = on ? 0 : 1; // the firmware type that does not fit the mode
    if (known && m_pInfo->byFwType == unsuited) {
        const char* text =
            on ? "The current FW not apply for security mode, please turn off security mode or "
                 "update the corresponding FW!"
               : "The current FW not apply for non-security mode, please turn on security mode "
                 "or update the corresponding FW!";
        m_pApp->MsgBox(m_hWnd, m_pApp->LoadLocalString(text).c_str(), "Warning", MB_OK);
        SetWarningColor(1);
        MySetTimer();
        OnToolFwUpdate();
    } else {
        MySetTimer();
    }
    SetDlgItemText(kFirmwareText, GetDlgItemText(kFirmwareText)); // repainted in its new colours
}

void CMainUI::OnUpdateWriterSetting(UINT command) {
    tessaro::CMenuModel* menu = GetMenu();
    if (menu == nullptr) {
        return;
    }
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    switch (command) {
    case mainui::ID_BUZZER_GREAT:
    case mainui::ID_BUZZER_LITTLE:
    case mainui::ID_BUZZER_MUTE:
    case mainui::ID_BUZZER_ALERT: {
        const int level = command == mainui::ID_BUZZER_GREAT    ? 3
                          : command == mainui::ID_BUZZER_LITTLE ? 2
                          : command == mainui::ID_BUZZER_MUTE   ? 1
                                                                : 0;
        menu->CheckCommand(command, level == m_nSoundLevel);
        break;
    }
    case mainui::ID_SECURITY_ON:
    case mainui::ID_SECURITY_OFF: {
        bool enable = body == nullptr;
        if (!enable) {
            enable = CFWManage::GetSecurityFW(body->dwCustomizedFWVersion) != 0 &&
                     (command == mainui::ID_SECURITY_OFF || body->byPROMWidth > kMinPromWidthForSecurity);
        }
        menu->EnableCommand(command, enable && !Busy());
        menu->CheckCommand(command, (command == mainui::ID_SECURITY_ON) == (m_pApp->m_bSecurityMode != 0));
        break;
    }
    case mainui::ID_LCM_DEFAULT:
        menu->CheckCommand(command, (m_byLcmValue & 0x01) != 0);
        break;
    case mainui::ID_LCM_SIMPLE:
        menu->CheckCommand(command, (m_byLcmValue & 0x01) == 0);
        break;
    case mainui::ID_SETTING_LOCK_UPLOAD:
        menu->CheckCommand(command, m_byLockUpload != 0);
        break;
    case mainui::ID_SETTING_DIP:
        menu->CheckCommand(command, m_bDIP != 0);
        break;
    default:
        return;
    }
    if (auto* view = dynamic_cast<mainui::CMainView*>(m_pView)) {
        view->MenuChanged(); // the popup about to open shows the new ticks
    }
}
