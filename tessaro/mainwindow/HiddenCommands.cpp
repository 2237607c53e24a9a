// The engineering commands of the main window that no menu shows (accelerator
// table 252) and Help > About: the internal-functions dialog and what it changes,
// the manual poll, the voltage and trim dialogs and the command-mode console.
// Every dialog goes through the tool dialog interface, so the window-less object
// never opens one.
#include "tessaro/mainwindow/HiddenCommands.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/MainView.h"
#include "tessaro/settings/AboutDlg.h"
#include "tessaro/settings/ExtraFunction.h"
#include "tessaro/settings/HideFunction.h"
#include "tessaro/settings/HideSwitchPlan.h"
#include "tessaro/settings/ModifyParamDlg.h"
#include "tessaro/settings/ShellOpen.h"
#include "tessaro/settings/ToolDialogs.h"
#include "writer/protocol/AreaLayout.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace mainui {

std::vector<Accelerator> HiddenAccelerators() {
    return {{ID_HIDE_FUNCTION, "Ctrl+Alt+Shift+T"}, {ID_MANUAL_CONNECT, "Ctrl+Shift+C"},
            {ID_COMMAND_MODE, "Ctrl+Shift+Z"},      {ID_MODIFY_VDD, "Ctrl+Alt+M"},
            {ID_TRIM_IC_SWITCH, "Ctrl+Shift+F1"},   {ID_LOAD_BOOTLOADER, "Ctrl+Alt+Shift+B"}};
}

} // namespace mainui

namespace {

// Converter parameter codes the mode-0 query takes with the name.
constexpr ULONG kHasrcCode = 4;
constexpr std::size_t kOptionIdentifyStart = 32;
constexpr std::size_t kOptionIdentifyEnd = 64;

} // namespace

bool CMainUI::OnHiddenCommand(UINT command) {
    switch (command) {
    case mainui::ID_HIDE_FUNCTION:
        OnHideFunction();
        return true;
    case mainui::ID_MANUAL_CONNECT:
        OnManualConnect();
        return true;
    case mainui::ID_COMMAND_MODE:
        StartCommandModeDlg();
        return true;
    case mainui::ID_MODIFY_VDD:
        OnModifyVdd();
        return true;
    case mainui::ID_TRIM_IC_SWITCH:
        OnTrimICSwitch();
        return true;
    case mainui::ID_LOAD_BOOTLOADER:
        return OnLoadBootloader();
    case mainui::ID_APP_ABOUT:
        HelpAbout();
        return true;
    case mainui::ID_HELP_GUIDE:
        OpenUsersGuide(mainui::kOstrelGuide);
        return true;
    case mainui::ID_HELP_GUIDE2:
        OpenUsersGuide(mainui::kTallowGuide);
        return true;
    case mainui::ID_TOOL_VARROWE:
        OnOptionView();
        return true;
    case mainui::ID_PROGMODE_PARALLEL:
        OnSettingProgmodeParallel();
        return true;
    default:
        if (OnWriterSettingCommand(command)) {
            return true;
        }
        if (command >= mainui::ID_SPEED_FIRST && command <= mainui::ID_SPEED_LAST) {
            OnSpeedMenuCommand(command);
            return true;
        }
        return false;
    }
}

tessaro::ConverterAccess CMainUI::Converter() const {
    tessaro::ConverterAccess access;
    if (GetParamInfo != nullptr) {
        access.getParamInfo = GetParamInfo;
    }
    if (ModifyInfo != nullptr) {
        access.modifyInfo = ModifyInfo;
    }
    return access;
}

void CMainUI::ResetAndRefresh(int a) {
    m_pApp->m_dwSWState = 0;
    UpdateUI(1, 1, 1, a, 1, a, a, 0, "");
}

void CMainUI::ShowHexRed() {
    if (auto* view = dynamic_cast<mainui::CMainView*>(m_pView)) {
        OnUiThread([view] { view->SetHexBlue(false); });
    }
}

void CMainUI::DownloadAgain() {
    // A window that switched in (RFID, P-Timer) hands its own download.
    if (m_multiUI.menuDownload) {
        m_multiUI.menuDownload();
    } else {
        OnMenuDownload();
    }
}

void CMainUI::OnHideFunction() {
    _HIDE_PARAM& hide = m_pApp->m_stHideParam;
    // The dialog shows what the description holds, or why the protection cannot be
    // chosen now (2: the writer cannot change it, 3: it could not be read); those
    // two are no choice of the user's, and the one made before stays in force.
    _HIDE_PARAM shown = hide;
    if (SupportModifyICProtect()) {
        ULONG funMap1 = 0;
        shown.m_nICProtection =
            GetDDFParamValue("FunMap1", funMap1)
                ? static_cast<INT>((funMap1 & lathom::layout::kFunMap1WriteIcProtection) != 0)
                : 3;
    } else {
        shown.m_nICProtection = 2;
    }
    if (shown.m_nICProtection == 0 || shown.m_nICProtection == 1) {
        hide.m_nICProtection = shown.m_nICProtection;
    }
    CHideFunction dialog;
    dialog.LoadAccessCode(m_pApp->m_strConfigINI);
    dialog.LoadSwitches(shown, m_pInfo != nullptr ? m_pInfo->pBody : nullptr);
    const CHideFunction before = dialog;
    if (tessaro::RunToolDialog(dialog) != IDOK) {
        return;
    }
    ApplyHideFunction(before, dialog);
}

void CMainUI::ApplyHideFunction(const CHideFunction& before, const CHideFunction& after) {
    _HIDE_PARAM& hide = m_pApp->m_stHideParam;
    // The new values first: the poll and the refreshes below read them.
    hide.m_nConnect = after.m_nConnect;
    hide.m_nRange = after.m_nRange;
    hide.m_nSWMode = after.m_nSWMode;
    hide.m_nNoSelPackage = after.m_nNoSelPackage;
    hide.m_nModifyOption = after.m_nModifyOption;
    hide.m_OptSwitch = after.m_OptSwitch;
    hide.m_nWriteIdentify = after.m_nWriteIdentify;
    hide.m_nICLockDetect = after.m_nICLockDetect;
    hide.m_nNoCheckID = after.m_nNoCheckID;
    hide.m_bK770Mode = after.m_bK770Mode;
    hide.m_bTrimRCode = after.m_bTrimRCode;
    _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (body != nullptr) {
        if (before.m_nNoDetectIC != 2) {
            body->byNoDetectIC = static_cast<BYTE>(after.m_nNoDetectIC);
        }
        if (before.m_nPowerOnReset != 2) {
            body->byPowerOnReset = static_cast<BYTE>(after.m_nPowerOnReset);
        }
        if (before.m_nProgMode != 2) {
            body->bProgMode = after.m_nProgMode;
        }
        // The switches kept per IC are stored beside it now, before a request below
        // (examining the description) may empty the window: the protection as the
        // user chose it, when the writer let it be chosen.
        if (before.m_nICProtection != 2 && before.m_nICProtection != 3) {
            hide.m_nICProtection = after.m_nICProtection;
        }
        UpdateHideFunctionParam(body->szBody, 1);
    }

    for (const tessaro::SwitchStep& step : tessaro::PlanHideFunctionApply(before, after)) {
        using tessaro::SwitchEffect;
        if (step.effect == SwitchEffect::ICProtection) {
            // Announced only once the device description has taken it.
            hide.m_nICProtection = step.value;
            if (!ModifyWriteICProtect()) {
                continue;
            }
            SendSelf(FUN_MSG_TEXT, step.announcement);
            ShowHexRed();
            ResetAndRefresh(1);
            DownloadAgain();
            continue;
        }
        if (*step.announcement != '\0') {
            SendSelf(FUN_MSG_TEXT, step.announcement);
        }
        switch (step.effect) {
        case SwitchEffect::Connect:
            if (step.value != 0) {
                MyKillTimer();
                m_nTimer = 0; // stopped for manual mode
            } else if (m_nTimer == 0) {
                ConnectAfresh();
            }
            break;
        case SwitchEffect::SWMode:
            if (m_pInfo != nullptr) {
                m_pInfo->bIsDebugMode = step.value;
            }
            break;
        case SwitchEffect::OptionRange:
            UpdateUI(0, 1, 0, 0, 0, 0, 1, 0, "");
            break;
        case SwitchEffect::WriteIdentify:
            if (step.value != 0) {
                WriteIdentifyToOpt(1, 0, 0, 1, 1);
            } else {
                // Only the bytes the option image holds.
                std::vector<BYTE>& option = m_oMemBuffer.m_pMemOption;
                if (option.size() > kOptionIdentifyStart) {
                    std::fill(option.begin() + kOptionIdentifyStart,
                              option.begin() + std::min(option.size(), kOptionIdentifyEnd), BYTE{0});
                }
            }
            // The option image changed under the window: it shows the bytes now held,
            // and the writer, which holds the earlier ones, waits for a download.
            if (!m_oMemBuffer.m_pMemOption.empty()) {
                ResetAndRefresh(1);
            }
            break;
        case SwitchEffect::CheckID:
            ResetAndRefresh(1);
            break;
        case SwitchEffect::TrimRCode:
            ShowHexRed();
            ResetAndRefresh(1);
            break;
        case SwitchEffect::PackageSelection:
            EnableMenuAndOp();
            break;
        case SwitchEffect::ExamineINI:
            InitToEmptyUI();
            if (DebugEformatINI != nullptr) {
                reinterpret_cast<int (*)()>(DebugEformatINI)();
            }
            break;
        case SwitchEffect::CommandMode:
            StartCommandModeDlg();
            break;
        case SwitchEffect::ModifyICParam: {
            CModifyICParamDlg dialog(*m_pApp, Converter());
            dialog.m_pstCurBody = body;
            if (tessaro::RunToolDialog(dialog) == IDOK) {
                ResetAndRefresh(0);
            }
            break;
        }
        case SwitchEffect::SaveHexAsBin:
            SaveDSPHexFile(after.m_strHexFileName);
            break;
        case SwitchEffect::ProgMode:
            ResetAndRefresh(0);
            break;
        case SwitchEffect::ModifyVdd:
            OnModifyVdd();
            break;
        case SwitchEffect::K770Mode:
            // Security mode hides Read; the engineering mode brings it back there. Outside
            // security mode Read stays as it is (hiding it would lose it until a restart).
            if (m_pApp->m_bSecurityMode != 0) {
                ShowDlgItem(mainui::IDC_BTN_READ, step.value != 0);
            }
            EnableMenuAndOp();
            break;
        case SwitchEffect::ImportHex:
            LoadDSPHexFile(after.m_strHexFileName);
            break;
        case SwitchEffect::ICProtection:
        case SwitchEffect::None:
            break;
        }
        if (step.downloadAgain) {
            DownloadAgain();
        }
    }
}

bool CMainUI::OnLoadBootloader() {
    if (m_bWindowless) {
        return false; // no file dialog without a window
    }
    if (m_stISP.bISP == 0 || m_stISP.wBLSize == 0) {
        return true;
    }
    tessaro::OpenFileRequest request;
    request.owner = m_pApp->m_pwndControl != nullptr ? m_pApp->m_pwndControl->GetSafeHwnd() : m_hWnd;
    request.title = "Open File";
    request.filter = "OTP/MTP Files (*.mtp)|*.mtp|(*.otp)|*.otp|";
    const auto path = tessaro::ShowOpenFileDialog(request);
    if (!path) {
        return false; // cancelled: the command was not handled
    }
    m_pApp->m_strBclPathName = *path;
    LoadBLFile();
    return true;
}

void CMainUI::OnManualConnect() {
    if (m_pApp->m_stHideParam.m_nConnect != 1) {
        return;
    }
    m_dwFiltRepeatMsg = 0;
    OnTimer(1);
}

void CMainUI::OnModifyVdd() {
    CModifyVDDDlg dialog(*m_pApp, Converter());
    dialog.m_pstCurBody = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    // A Cancel after an OK that wrote some voltages and refused others leaves those
    // written: the writer no longer holds the IC's description either way.
    if (tessaro::RunToolDialog(dialog) == IDOK || dialog.Written()) {
        ResetAndRefresh(0);
    }
}

void CMainUI::OnTrimICSwitch() {
    if (GetParamInfo == nullptr) {
        return;
    }
    const auto query = [this](const char* text, ULONG code, ULONG& value) {
        char name[100] = {};
        std::snprintf(name, sizeof name, "%s", text);
        value = code;
        int index = static_cast<int>(code);
        return GetParamInfo(name, 4, &value, &index, 0) != 0;
    };
    ULONG hasRc = 0;
    if (!query("HASRC", kHasrcCode, hasRc)) {
        return;
    }
    if (hasRc == 0) {
        SendSelf(FUN_MSG_TEXT, "The IC has no Trim IC function!");
        return;
    }
    ULONG converterChoice = 0;
    if (m_bSwitchTrimIC == -1 && !query("TRIMICSWITCH", icselect::kTrimIcSwitchCode, converterChoice)) {
        converterChoice = 0;
    }
    CExtraFunction dialog(*m_pApp);
    dialog.m_bTrimIC = CExtraFunction::ChoiceFor(m_bSwitchTrimIC, converterChoice);
    const int opened = dialog.m_bTrimIC;
    if (tessaro::RunToolDialog(dialog) != IDOK || dialog.m_bTrimIC == opened || dialog.m_bTrimIC < 0) {
        return;
    }
    m_bSwitchTrimIC = CExtraFunction::SwitchFor(dialog.m_bTrimIC);
    ShowHexRed();
    m_pApp->m_dwSWState = 0;
    UpdateUI(1, 1, 1, 1, 1, 1, 1, 0, "");
}

int CMainUI::StartCommandModeDlg() {
    const std::string title = m_pApp->m_strAPName + std::string(kCommandModeTitleSuffix);
    if (::FindWindow(nullptr, title.c_str()) != nullptr) {
        return 1;
    }
    const std::string program = (std::filesystem::path(m_pApp->m_sCurPath) / "sollum").string();
    if (!tessaro::ShellSucceeded(tessaro::ShellStartProgram(program, {}))) {
        // The window stays quiet; the reason goes where a starter of the program looks.
        std::fprintf(stderr, "tessaro: the command-mode console %s could not be started\n", program.c_str());
        return 0;
    }
    return 1;
}

void CMainUI::HelpAbout() {
    About dialog(*m_pApp);
    if (m_pInfo != nullptr) {
        dialog.m_dwHWVer = m_pInfo->dwFwVer;
        dialog.m_byMinVer = m_pInfo->byMinVer;
        dialog.m_strWriterType = GetWriterName(m_pInfo->dwWriterType, m_pInfo->byFwType, m_pInfo->dwPurpose,
                                               m_bTrimLdoFirmware.load());
    }
    std::copy(std::begin(m_byWriterID), std::end(m_byWriterID), dialog.m_byWriterID);
    tessaro::RunToolDialog(dialog);
}
