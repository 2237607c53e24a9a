// Selecting an IC without a programming file ("Select IC and Process"): the IC
// becomes current with empty images of its sizes, its package and 3 V choice are
// settled, the converter's description is adapted to the IC, the writer and the
// user's settings, and the stage-B download sends the writer all of it. Also the
// package commands and the test whether the writer can change an IC's protection.
#include "tessaro/mainwindow/IcSelect.h"

#include "common/ByteOrder.h"
#include "common/Finally.h"
#include "platform/paths.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/DialogWait.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/WriterDialogs.h"
#include "tessaro/settings/PackageChoice.h"
#include "writer/protocol/WriterModels.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace icselect {

namespace {
IcSelectDialog g_dialog;
}

IcSelectDialog SetIcSelectDialog(IcSelectDialog dialog) {
    std::swap(g_dialog, dialog);
    return dialog;
}

const IcSelectDialog& GetIcSelectDialog() {
    return g_dialog;
}

std::string SelectionFilePath(const std::string& fileName) {
    // The shared folder holds other sessions' and users' files of the same IC's name:
    // the selection's file is one this process made, never one of theirs.
    const std::filesystem::path claimed =
        platform::ClaimSharedTempFile(std::filesystem::path(fileName).filename());
    return (claimed.empty() ? platform::TempFolder() / std::filesystem::path(fileName).filename() : claimed)
        .string();
}

} // namespace icselect

using namespace icselect;

namespace {

std::string Format(const char* fmt, long value) {
    char text[96];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

using quillon::Finally;

} // namespace

// ---- "Select IC and Process" -----------------------------------------------------------------

void CMainUI::OnFileIcSelect() {
    if (!TestFileModify("", false, true)) {
        return;
    }
    const IcSelectDialog& dialog = GetIcSelectDialog();
    const std::optional<std::string> chosen = dialog ? dialog() : std::nullopt;
    if (!chosen) {
        return;
    }
    // Until the selection is settled (its stage B then holds the busy token), the
    // window still waits on the dialog's answer.
    const tessaro::ScopedDialogAnswer answering(m_pApp->LoadLocalString("IC Select"));
    ShowSpecialICWarn(*chosen);
    m_bVoiceHexAdd = 0;
    RemoveSPC();
    m_UploadBLFile = 0;
    DownloadSelectICData(*chosen, 1);
}

unsigned CMainUI::DownloadSelectICData(const std::string& name, int bRunOnThread) {
    switch (SelectIC(name, bRunOnThread)) {
    case IcSelectOutcome::Failed:
        return 0;
    case IcSelectOutcome::OtherWindow:
        return 2;
    default:
        return 1;
    }
}

CMainUI::IcSelectOutcome CMainUI::SelectIC(const std::string& name, int bRunOnThread) {
    if (m_pInfo == nullptr || m_pBodyInfo == nullptr) {
        return IcSelectOutcome::Failed;
    }
    // A running download or operation owns the writer, the shared record and the
    // settings its worker reads: nothing here may touch them.
    if (m_bProgCmdToken.load() != 0) {
        return IcSelectOutcome::Busy;
    }
    // Every failure after the previous IC is gone ends here: its message, then the
    // empty window.
    const auto fail = [this](const StepStop& stop) {
        ShowStop(stop);
        InitToEmptyUI();
        return IcSelectOutcome::Failed;
    };

    PrepareIcSelection(name, bRunOnThread);
    if (StepResult stop = MakeIcCurrent(name, bRunOnThread)) {
        return fail(*stop);
    }
    const std::string icName = m_pInfo->pBody->szBody;
    RecallIcPackage(*m_pInfo->pBody);
    if (StepResult stop = DescribeSelectedIc(icName)) {
        return fail(*stop);
    }
    // The device-data step of a slave IC leaves a fresh description of the IC current.
    _stBODYINFO& body = *m_pInfo->pBody;
    if (body.nBodyType == 6 || body.nBodyType == 7) {
        m_nMultiUIOp = 3;
        m_strMultiUIParam = name;
        ToOtherUI(static_cast<int>(body.nBodyType));
        return IcSelectOutcome::OtherWindow;
    }
    MakeEmptyImages(body);
    if (!SupportType7()) {
        return fail({});
    }
    if (const std::optional<IcSelectOutcome> ended = SettleSelectionPackage(body, bRunOnThread)) {
        ShowUndownloadedSelection(body, icName);
        return *ended;
    }
    SetICP3V(m_bSel3V);
    SettleImageChecksum();
    int truncated = 0;
    MakeROMData(truncated);
    if (truncated != 0) {
        ShowVoiceRomTruncatedWarning(static_cast<DWORD>(truncated), nullptr);
    }

    if (StepResult stop = BuildSelectionDescription(body)) {
        return fail(*stop);
    }
    NameSelectionFile(body, icName);
    // Saved before the stage-B worker starts: the save reads (and for an .OTP-type
    // IC changes) the buffers that the worker sends.
    GetIgnoreArray();
    KeepSelectionFile();
    return StartSelectionStageB(bRunOnThread);
}

// ---- the selection's steps, in the order it runs them -------------------------------------------

// The security writer's display, the boot-loader choice, and the previous IC and
// its file forgotten.
void CMainUI::PrepareIcSelection(const std::string& name, int bRunOnThread) {
    if (m_pApp->m_bSecurityMode && tessaro::ClaimBusyToken(m_bProgCmdToken)) {
        // The security writer's display data: exchanges, on the operation worker while
        // the window serves; the busy flag keeps clicks out meanwhile.
        RunServingWindow([this] {
            MyKillTimer();
            DownloadLCDData(1, 10);
            MySetTimer();
            return 0;
        });
        FinishOperation();
    }
    EnableDlgItem(mainui::IDC_CHK_BOOTLOADER, false);
    CheckDlgButton(mainui::IDC_CHK_BOOTLOADER, 0);
    m_stBtp.bEnable = 0;
    m_bRunOnThread = bRunOnThread;

    m_bV61File = tessaro::EqualNoCase(name, kVoiceChip) ? 1 : 0;
    ClearGlobalInfo();
    m_bSel3V = 0;
    m_pApp->m_dwSWState = 0;
    m_stIdentifyCode.bEnable = 0;
    m_stIdentifyCode.byLen = 0;
    m_stIdentifyCode.pbyBuf.clear();
    m_stIdentifyCode.nType = 0;
}

// The named IC becomes current, when the database knows it, the security mode
// has firmware for it and the writer's firmware may be used.
CMainUI::StepResult CMainUI::MakeIcCurrent(const std::string& name, int bRunOnThread) {
    auto* found = static_cast<_stBODYINFO*>(m_pBodyInfo->GetBodyInfoFromNameEx(name, 0, 0));
    if (found == nullptr) {
        return StepStop{.id = IDS_INVALID_IC};
    }
    SetCurrentIc(found, &m_stISP);
    if (m_pApp->m_bSecurityMode && CFWManage::GetSecurityFW(found->dwCustomizedFWVersion) == 0) {
        return StepStop{.id = IDS_SECURITY_NO_IC};
    }
    if (bRunOnThread && !CheckFWUpdate(0)) {
        return StepStop{}; // the firmware check reported
    }
    return std::nullopt;
}

// A slave chip, and the package chosen before for this same IC: choosing the same
// IC again does not ask again.
void CMainUI::RecallIcPackage(_stBODYINFO& ic) {
    m_bSlaveIC = IsSlaveOid(ic.nOID) ? 1 : 0;
    const std::string icName = ic.szBody;
    if (CSelectPackDlg::m_bPackage3V == 0 && CSelectPackDlg::s_bSelPack && m_strLastMCUName == icName) {
        m_bDlPromptToSelectPack = 0;
        if (ic.bEnableLDO) {
            ic.stLDOPackList.dwDefault = static_cast<DWORD>(CSelectPackDlg::s_PackIndex);
        } else {
            ic.stPackList.dwDefault = static_cast<DWORD>(CSelectPackDlg::s_PackIndex);
            m_bSel3V = 0;
        }
    } else {
        CSelectPackDlg::s_bSelPack = 0;
        m_strLastMCUName = icName;
        m_bDlPromptToSelectPack = 1;
    }
}

// What the writer takes, the IC kept as the last one, and the device data. A slave chip's step that reported
// its own failure is not reported again.
CMainUI::StepResult CMainUI::DescribeSelectedIc(const std::string& icName) {
    if (!CheckThisWriterSupportThisIC()) {
        return StepStop{};
    }
    m_nSlaveErr = -1;
    if (!DescribeIcWithKeptSwitches(icName, 0, "")) {
        if (m_bSlaveIC && m_nSlaveErr != -1) {
            return StepStop{};
        }
        return StepStop{.id = IDS_LOAD_DRIVER_FAILED};
    }
    if (m_pInfo->pBody == nullptr) {
        return StepStop{};
    }
    if (!CheckIfWriterROMLargeEnough()) {
        return StepStop{.id = IDS_ROM_TOO_LARGE};
    }
    return std::nullopt;
}

// Empty images of the IC's sizes; a 3 V IC's option image carries its voltage bits.
void CMainUI::MakeEmptyImages(const _stBODYINFO& body) {
    m_oMemBuffer.AllocCode(body.nSizeOfCode != 0 ? 2 * body.nSizeOfCode : 0, 0);
    if (body.nSizeOfOpt != 0) {
        m_bEmulated = body.nAddrOfData == kEmulatedDataAddress ? 1 : 0;
        m_oMemBuffer.AllocOption(EmptyOptionLength(Type20or21() != 0, body.nSizeOfOpt), 0);
        if (body.wProgramVDD < kVoltage3V) {
            if (m_nCurTrimVDD != 1) {
                m_nTrimVDD = 1;
            }
            const std::size_t at = std::size_t{body.wProgramVDDAddr} * 2;
            if (at + 2 <= m_oMemBuffer.m_pMemOption.size()) {
                quillon::PutLe16(&m_oMemBuffer.m_pMemOption[at], body.wProgramVDDMask);
            }
        } else if (m_nCurTrimVDD != 2) {
            m_nTrimVDD = 2;
        }
    } else {
        m_oMemBuffer.AllocOption(0, 0);
    }
    m_oMemBuffer.AllocData(body.nSizeOfData, body.byDataNULL);
    m_oMemBuffer.AllocVoice(body.nSizeOfVoice, 0xFF);
    RefreshFileBufViews();
}

// The Kestrane's package and 3 V choice. A cancelled dialog leaves the IC selected
// without a download; a slave chip without its package fails without emptying the
// window, so that the package is asked again.
std::optional<CMainUI::IcSelectOutcome> CMainUI::SettleSelectionPackage(_stBODYINFO& body, int bRunOnThread) {
    if (m_nCurTrimVDD != m_nTrimVDD) {
        m_bDlPromptToSelectPack = 1;
    }
    m_pApp->m_stHideParam.m_nNoSelPackage = 0;
    const bool canSel3V = Selectable3V(body);
    if (writer::ModelOf(m_pInfo->dwWriterType).takesPackageArea && bRunOnThread && m_bDlPromptToSelectPack) {
        mainui::PackageDialogState state{.nTrimVDD = m_nTrimVDD,
                                         .b3VSelectable = canSel3V ? 1 : 0,
                                         .bPrompt = m_bDlPromptToSelectPack,
                                         .strDefault = {},
                                         .bSel3V = m_bSel3V,
                                         .bConvertToDIP = m_bDIP};
        const auto& dialog = mainui::GetWriterDialogHandlers().selectPackage;
        if ((dialog ? dialog(state) : IDOK) != IDOK) {
            return IcSelectOutcome::Cancelled;
        }
        m_bSel3V = state.bSel3V;
        m_bDIP = state.bConvertToDIP;
        m_bDlPromptToSelectPack = state.bPrompt;
        m_nCurTrimVDD = m_nTrimVDD; // the dialog's OK puts the wanted trim voltage in force
    }
    if (m_bSlaveIC && !m_pApp->m_oSlaveInfo.UpdatePack(CSelectPackDlg::s_strPackage)) {
        m_bDlPromptToSelectPack = 1;
        CSelectPackDlg::s_bSelPack = 0;
        return IcSelectOutcome::Failed;
    }
    return std::nullopt;
}

// The converter's description of this IC here: the oscillator switch, the trim
// setting, the flags and data addresses, then the build. The programming speed is
// added for the build only and taken back whatever the build's outcome.
CMainUI::StepResult CMainUI::BuildSelectionDescription(const _stBODYINFO& body) {
    ReadTrimIcSwitch();
    ULONG savedHasrc = 0xFF;
    TrimICFunction(savedHasrc);
    ULONG clockWidth = 0;
    const bool speedAdded = ModifyProgSpeed(clockWidth, 1) != 0;
    const Finally takeSpeedBack([&] {
        if (speedAdded) {
            ModifyProgSpeed(clockWidth, 0);
        }
    });
    AdaptSelectionDescription(body);
    return BuildDeviceData();
}

// The description's flags (buzzer level, slave chip) and, in security mode, the
// data addresses and the security writer's device name.
void CMainUI::AdaptSelectionDescription(const _stBODYINFO& body) {
    if (ULONG flag = 0; GetDDFParamValue("BodyPropertyFlag", flag)) {
        ModifyDescription(
            Format("BodyPropertyFlag=%d", static_cast<long>(BodyPropertyFlagFor(flag, m_nSoundLevel))), 1);
        ModifyDescription(Format("PROMwidth=%d", body.byPROMWidth), 1);
    }
    if (ULONG flag2 = 0; GetDDFParamValue("BodyPropertyFlag2", flag2)) {
        if (m_bSlaveIC) {
            flag2 |= 0x02;
        }
        ModifyDescription(Format("BodyPropertyFlag2=%d", static_cast<long>(flag2)), 1);
    }
    if (m_pApp->m_bSecurityMode) {
        MoveDataAddressesForSecurity(kSecurityDeviceName);
    }
    JustRCount();
}

// The file this selection stands for: the IC's name with its kind's extension,
// and the file information the writer keeps of it.
void CMainUI::NameSelectionFile(const _stBODYINFO& body, const std::string& icName) {
    m_oMemBuffer.m_bHasEEData = body.nSizeOfData != 0 ? 1 : 0;
    const std::string extension =
        m_bV61File ? std::string(".V61") : GetFileExtFromBodyType(body.nBodyType, body.bHasMXICFlash);
    m_pApp->m_strFileName = icName + extension;
    MakeFileInfo(0);
}

// The selection's empty file, saved where the selection keeps it: the window's file
// is this one, by its full path, so that saving, reloading and the check for changes
// by another program all act on it.
void CMainUI::KeepSelectionFile() {
    const std::string path = SelectionFilePath(m_pApp->m_strFileName);
    m_pApp->m_strFileName = path;
    m_strMonitorFile = path;
    const int saved = SaveToFile(path, 1);
    if (saved == 1) {
        platform::NoteSharedTempFile(path); // the save put a new file of its own there
    }
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(path, ec);
    if (!ec) {
        WatchFile(path, saved == 1 ? modified : std::filesystem::file_time_type{});
        m_strMonitorFile = path;
    }
}

// A selection that stops at its package (the dialog cancelled, or a slave chip
// without that package) keeps the chosen IC with its empty image, nothing
// downloaded. The previous IC, its image and its file are gone already: the window
// shows what is there now, under the selection's own file, so that nothing saves
// this image under the name of the file that was open before. Program and Verify
// wait for a download: the writer still holds the earlier file's.
void CMainUI::ShowUndownloadedSelection(const _stBODYINFO& body, const std::string& icName) {
    NameSelectionFile(body, icName);
    GetIgnoreArray();
    KeepSelectionFile();
    m_pApp->m_dwSWState = 0;
    m_bHasFileOpened = 1;
    UpdateUI(1, 1, 1, 1, 1, 1, 1, 1, m_pApp->m_strFileName);
}

// The writer transfers that finish the selection, on a worker when asked; the
// busy flag is set first, so nothing else starts meanwhile.
CMainUI::IcSelectOutcome CMainUI::StartSelectionStageB(int bRunOnThread) {
    m_bProgCmdToken.store(1);
    if (!bRunOnThread) {
        DownloadSelectICStageB();
        return IcSelectOutcome::Started;
    }
    tessaro::StartWindowWorker(
        m_bProgCmdToken, m_opThread, m_bOpAlive, [this] { DownloadSelectICStageB(); }, true);
    return IcSelectOutcome::Started;
}

// ---- the package commands ---------------------------------------------------------------------

void CMainUI::OnSettingSelectpack() {
    if (m_pApp->m_stHideParam.m_nNoSelPackage == 0 && m_bDlPromptToSelectPack) {
        OnMenuDownload(); // the download asks for the package itself
        return;
    }
    OnConvertDip();
}

void CMainUI::OnConvertDip() {
    const _stBODYINFO* body = m_pInfo->pBody;
    const bool canSel3V = body != nullptr && Selectable3V(*body);
    mainui::PackageDialogState state{.nTrimVDD = m_nTrimVDD,
                                     .b3VSelectable = canSel3V ? 1 : 0,
                                     .bPrompt = m_bDlPromptToSelectPack,
                                     .strDefault = m_strDefaultPackage,
                                     .bSel3V = m_bSel3V,
                                     .bConvertToDIP = m_bDIP};
    const auto& dialog = mainui::GetWriterDialogHandlers().selectPackage;
    if ((dialog ? dialog(state) : IDOK) != IDOK) {
        return;
    }
    m_bSel3V = state.bSel3V;
    m_bDlPromptToSelectPack = state.bPrompt;
    m_bDIP = state.bConvertToDIP;
    m_nCurTrimVDD = m_nTrimVDD;
    m_bIgnoreSelPack = 1;
    m_pApp->m_dwSWState = 0;
    OnMenuDownload();
}

// ---- whether the writer can change an IC's protection -------------------------------------------

int CMainUI::SupportModifyICProtect() const {
    const _GLOBAL_INFO& g = *m_pInfo;
    return g.byNoWriter != 1 && writer::ChangesIcProtection(g.dwWriterType, g.dwFwVer) ? 1 : 0;
}
