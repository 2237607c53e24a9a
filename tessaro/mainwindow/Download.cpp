// Download to the writer: the checks before anything is sent, the converter
// settings made for this download (and taken back on every exit), the device
// data, ROM image, file information and auto-command block, and the one Brisalt
// sequence that carries them. The steps it calls are in DownloadSteps.cpp.
#include "common/Finally.h"
#include "tessaro/mainwindow/MainUI.h"

#include "common/ByteOrder.h"
#include "platform/clock.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyIDMap.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/StandardFirmware.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/SmartMainUI.h"
#include "tessaro/mainwindow/WriterDialogs.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/settings/GlobalBlocks.h"
#include "tessaro/settings/PackageChoice.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/WriterModels.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <optional>
#include <strings.h>
#include <utility>

using namespace mainui;

namespace {

using lathom::layout::kDdfFuncMap;
using lathom::layout::kDdfFunMap1;

using ModifyINIValueTyped = int (*)(BYTE, ULONG, ULONG);

enum : BYTE { kIniVoiceSize = 17, kIniTotalDataSize = 19 };

std::string Format(const char* fmt, long value) {
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(), fmt, value);
    return text.data();
}

} // namespace

// ---- entries -------------------------------------------------------------------------------

void CMainUI::OnMenuDownload() {
    OnMenuDownloadEx();
}

void CMainUI::OnOpendownload() {
    m_nMultiUIOp = 2;
    if (m_pApp->m_bSecurityMode) {
        OnOpenFile();
        return;
    }
    if (!OpenFile(1)) {
        return;
    }
    if (m_pInfo->pBody != nullptr) {
        ShowSpecialICWarn(m_pInfo->pBody->szBody);
    }
    OnMenuDownload();
}

// A download is asked for from its first step, also one refused before its worker runs.
int CMainUI::OnMenuDownloadEx() {
    if (CallerType() != CALLER_TYPE_UI) {
        if (!tessaro::ClaimBusyToken(m_bProgCmdToken)) {
            return 0;
        }
        // The caller gets the download's result, while a window keeps serving through
        // every step and pause, from the mark that the download was asked for on.
        return RunServingWindow([this] {
            NoteDownloadAsked();
            if (!CheckFWUpdate(0)) {
                FinishOperation();
                return 0;
            }
            return OnDownload();
        });
    }
    if (m_bProgCmdToken.load() != 0) {
        return 1; // a download or operation runs: nothing more starts
    }
    // The firmware check reads what the poll learnt and the firmware folder; an
    // update it opens runs its own exchanges on workers.
    const bool firmwareFits = CheckFWUpdate(0) != 0;
    // The mark that a download was asked for is an exchange too: on the worker, also
    // for a download that the check refused.
    tessaro::StartWindowWorker(m_bProgCmdToken, m_opThread, m_bOpAlive, [this, firmwareFits] {
        if (!firmwareFits) {
            NoteDownloadAsked();
            FinishOperation();
            return;
        }
        OnDownload(); // it marks the download asked for once the user's package is known
    });
    return firmwareFits ? 1 : 0;
}

// ---- the worker ----------------------------------------------------------------------------

// The converter settings a download changes for itself only: each is put back
// once, either where the sequence takes it back or on any earlier exit.
struct CMainUI::ConverterUndo {
    explicit ConverterUndo(CMainUI& ui) : m_ui(ui) {}
    ~ConverterUndo() {
        UndoSpeed();
        UndoHasrc();
        UndoVoltages();
    }
    ConverterUndo(const ConverterUndo&) = delete;
    ConverterUndo& operator=(const ConverterUndo&) = delete;

    std::optional<ULONG> clockWidth;                 // the width before the speed was added
    std::optional<ULONG> hasrc;                      // HASRC before the trim setting
    std::optional<std::pair<ULONG, ULONG>> voltages; // ProgramVDD, VerifyVDD before 3 V

    void UndoSpeed() { Put("ClockWidth=%d", clockWidth, 1); }
    void UndoHasrc() { Put("HASRC=%d", hasrc, 0); }
    void UndoVoltages() {
        if (voltages) {
            std::optional<ULONG> program = voltages->first;
            std::optional<ULONG> verify = voltages->second;
            voltages.reset();
            Put("ProgramVDD=%04d", program, 1);
            Put("VerifyVDD=%04d", verify, 1);
        }
    }

private:
    void Put(const char* fmt, std::optional<ULONG>& value, int area) {
        if (value) {
            m_ui.ModifyDescription(Format(fmt, static_cast<long>(*value)), area);
        }
        value.reset();
    }
    CMainUI& m_ui;
};

using quillon::Finally;

bool CMainUI::AskForDownload(int writer) {
    // The download the front end made before is no longer what its user chose: until
    // this one ends, its chip operations are refused as after a broken download. Data
    // read from a chip (state 3) keeps its state, which the image's fix-ups follow.
    if (m_pApp->m_dwSWState == 1) {
        m_pApp->m_dwSWState = 0;
        m_writerDataCause.store(WriterDataCause::DownloadBroken);
    }
    return FunOperate != nullptr && FunOperate(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ASKED, writer, 0, 0, 0) == 0;
}

void CMainUI::NoteDownloadAsked() {
    MyKillTimer();
    AskForDownload(0);
    MySetTimer();
}

int CMainUI::OnDownload() {
    // The steps below change converter settings and the shared record: the poll
    // must not run beside them, so it stops now and starts again on every exit.
    MyKillTimer();
    bool accessing = false;
    const Finally finish([&] {
        if (accessing) {
            UpdateUIWhenAccessWriter(0);
            UpdateUI(1, 0, 1, 0, 0, 0, 0, 0, "");
        } else {
            UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, ""); // the buttons follow the download asked for
        }
        m_bProgCmdToken.store(0);
        MySetTimer();
        m_bInActivate = 0;
    });
    // The IC as the download began: every step works on it.
    const _stBODYINFO* const body = m_pInfo->pBody;
    if (body == nullptr || FunOperate == nullptr) {
        AskForDownload(0);
        return 0;
    }
    ConverterUndo undo(*this);
    FixUpFileForDownload();
    const StepResult package = AskDownloadPackage(*body);
    if (package && package->cancelled) {
        // The user took the download back before anything was sent: the writer still
        // holds the download it had, and the window still says so.
        return 0;
    }
    // From here the writer is not taken to hold what this front end's user chose
    // until the download is sealed, whichever of the checks below refuses it.
    AskForDownload(0);
    bool cloneRequest = false;
    // Everything before the writer is reached: a step that refuses the download
    // stops it here, and its message is shown once, below.
    const StepResult stop = [&]() -> StepResult {
        if (package) {
            return package;
        }
        if (StepResult s = CheckWriterTakesIc()) {
            return s;
        }
        DefaultIdentifyCode(*body);
        if (StepResult s = CheckIcNeedsRecentWriter()) {
            return s;
        }
        cloneRequest = PutBodyPropertyFlags(*body);
        if (StepResult s = AdjustConverterForDownload(undo)) {
            return s;
        }
        if (StepResult s = BuildDeviceData()) {
            return s;
        }
        return CheckBuiltDescription();
    }();
    if (stop) {
        ShowStop(*stop);
        return 0;
    }
    TakeBackBuildSettings(undo, *body);

    // The ROM image, the file information and the auto-command block.
    int truncated = 0;
    MakeROMData(truncated);
    if (truncated > 0) {
        ShowVoiceRomTruncatedWarning(static_cast<DWORD>(truncated), nullptr);
    }
    UpdateUIWhenAccessWriter(1);
    accessing = true;
    // From here the writer's image is being replaced: until the whole download is
    // taken, it holds neither the old file nor the new one.
    m_writerDataCause.store(WriterDataCause::DownloadBroken);
    m_pApp->m_dwSWState = 0;
    MakeFileInfo(1);
    MakeDownloadAutoCommand(*body);
    m_pInfo->bSecurityMode = m_pApp->m_bSecurityMode;
    const std::uint64_t start = GetTickCount64();

    const int p4 = writer::VoiceInRomFlag(m_pInfo->dwWriterType);
    int result = TransferDownload(*body, cloneRequest, p4, m_bSlaveIC ? DOWNLOAD_ALL_PARTS_FOLLOW : 0);
    // The slave chip of a system in package; any failure fails the download, and only
    // its whole seals it. A master's download that failed ends the download there: the
    // slave's parts would otherwise end its texts with their "Complete and ok".
    if (m_bSlaveIC && result != 0 &&
        (!DownloadSlaveIC(p4) || FunOperate(FUN_DOWNLOAD, DATA_TYPE_SEAL_DOWNLOAD, 0, 0, 0, 0) != 0)) {
        result = 0;
        m_pApp->m_dwSWState = 0;
    }
    // What the writer will do: said only when it holds what it will do it with.
    if (result != 0) {
        ShowProgramVDDMsg();
        ShowIRCMsg();
    }
    ShowExecuteTime(start);
    undo.UndoVoltages();
    return result;
}

void CMainUI::ShowStop(const StepStop& stop) {
    if (stop.id != 0) {
        m_pApp->ShowMsgByID(stop.id, stop.caption, 1, "", 1, nullptr);
    } else if (!stop.text.empty()) {
        m_pApp->ShowMsgByString(stop.text, nullptr, stop.caption, 1, "", 1, 0);
    }
}

void CMainUI::ModifyDescription(const std::string& text, int area) {
    if (ModifyInfo != nullptr) {
        ModifyInfo(text, area);
    }
}

// ---- the worker's steps, in the order it runs them ----------------------------------------------

// The loaded file's own fix-ups: the 3 V option bits, the voice size of a raw voice
// file, and the warning that a file not made by the IDE may drift the trimmed clocks.
void CMainUI::FixUpFileForDownload() {
    CheckOption3V();
    // The file's kind is its extension: a folder named like a voice file holds any kind.
    if (IsVoiceOnlyFileName(m_pApp->m_strFileName) && ModifyINIValue != nullptr) {
        const auto setValue = reinterpret_cast<ModifyINIValueTyped>(ModifyINIValue);
        setValue(kIniVoiceSize, m_oMemBuffer.m_nLenVoice, 0);
        setValue(kIniTotalDataSize, m_oMemBuffer.m_nLenVoice + 2, 0);
    }
    if (m_pApp->m_stHideParam.m_nICProtection == 1 && (!m_bTamberlinFile || m_pApp->m_dwSWState == 3) &&
        m_pBodyInfo != nullptr) {
        const std::vector<BYTE>& opt = m_oMemBuffer.m_pMemOption;
        std::vector<WORD> words(std::min<std::size_t>(opt.size(), m_oMemBuffer.m_nLenOption) / 2);
        for (std::size_t i = 0; i < words.size(); ++i) {
            words[i] = quillon::Le16(&opt[i * 2]);
        }
        if (m_pBodyInfo->CheckBlankOptionIgnore(words) == 0) {
            m_pApp->ShowMsgByString(
                "This file is not the Tamberlin generated,if continue to use it may cause HIRC/LVR/ERC in "
                "drift,etc",
                nullptr, "Warning", 1, "", 1, 0);
        }
    }
}

// The Kestrane's package and 3 V choice. A cancelled dialog stops the download
// without a message and gives the buzzer level back to the last accepted one.
CMainUI::StepResult CMainUI::AskDownloadPackage(const _stBODYINFO& body) {
    _GLOBAL_INFO& g = *m_pInfo;
    const bool canSel3V = Selectable3V(body);
    if (!writer::ModelOf(g.dwWriterType).takesPackageArea) {
        return std::nullopt;
    }
    const bool ask =
        m_pApp->m_stHideParam.m_nNoSelPackage == 0 && m_bDlPromptToSelectPack && !m_bIgnoreSelPack;
    if (ask && m_bInCopyData) {
        // Nobody answers a console's download: it takes the file's package, or stops and says why.
        if (StepResult s = TakeUnattendedPackage(*g.pBody)) {
            return s;
        }
    } else if (ask) {
        if (!RunDownloadPackageDialog(canSel3V)) {
            m_nSoundLevel = m_nPecvSound;
            return StepStop{.cancelled = true};
        }
    } else if (CallerType() == CALLER_TYPE_WIN_APP) {
        g.pBody->stPackList.dwDefault = 0;
    }
    // The level goes with this download, whether the question was asked now, before the
    // change that started it, or not at all: a later cancel keeps it.
    m_nPecvSound = m_nSoundLevel;
    m_bIgnoreSelPack = 0;
    return std::nullopt;
}

bool CMainUI::DownloadAsksPackage() const {
    return m_pInfo != nullptr && m_pInfo->pBody != nullptr &&
           writer::ModelOf(m_pInfo->dwWriterType).takesPackageArea &&
           m_pApp->m_stHideParam.m_nNoSelPackage == 0 && m_bDlPromptToSelectPack && !m_bIgnoreSelPack &&
           !m_bInCopyData;
}

bool CMainUI::RunDownloadPackageDialog(bool canSel3V) {
    PackageDialogState state{.nTrimVDD = m_nTrimVDD,
                             .b3VSelectable = canSel3V ? 1 : 0,
                             .bPrompt = m_bDlPromptToSelectPack,
                             .strDefault = m_strDefaultPackage,
                             .bSel3V = m_bSel3V,
                             .bConvertToDIP = m_bDIP};
    const auto& dialog = GetWriterDialogHandlers().selectPackage;
    if ((dialog ? dialog(state) : IDOK) != IDOK) {
        return false;
    }
    m_bDIP = state.bConvertToDIP;
    m_bSel3V = state.bSel3V;
    m_strDefaultPackage = state.strDefault;
    m_bDlPromptToSelectPack = state.bPrompt;
    return true;
}

// Whether this writer takes this IC: the slave chip's package, the writer's own
// refusal (which shows its message) and the ROM size.
CMainUI::StepResult CMainUI::CheckWriterTakesIc() {
    if (m_bSlaveIC && !m_pApp->m_oSlaveInfo.UpdatePack(CSelectPackDlg::s_strPackage)) {
        return StepStop{};
    }
    if (writer::ModelOf(m_pInfo->dwWriterType).noticesMissingLockedRead) {
        m_pApp->ShowMsgByID(IDS_PROF_FW_NOTICE, "Warning", 1, "", 1, nullptr);
    }
    if (!CheckThisWriterSupportThisIC()) {
        return StepStop{};
    }
    if (!CheckIfWriterROMLargeEnough()) {
        return StepStop{.id = IDS_ROM_TOO_LARGE, .caption = "Warning"};
    }
    return std::nullopt;
}

// Without a code of the user's own, the identification code is the writer's
// firmware number, placed where the IC's kind keeps it.
void CMainUI::DefaultIdentifyCode(const _stBODYINFO& body) {
    if (m_stIdentifyCode.bEnable || Type20or21() || CBodyInfo::IsType8(body.byProgramIdx)) {
        return;
    }
    PutFwVerToIdentifyCode();
    const std::span<BYTE> option(
        m_oMemBuffer.m_pMemOption.data(),
        std::min<std::size_t>(m_oMemBuffer.m_pMemOption.size(), m_oMemBuffer.m_nLenOption));
    const std::span<const BYTE> code(m_stIdentifyCode.pbyBuf.data(), m_stIdentifyCode.byLen);
    if (CBodyInfo::IsType31(&body)) {
        SetIdentifyCodeType31(option, code);
    } else if (CBodyInfo::IsType26(&body)) {
        SetIdentifyCodeType26(option, code);
    } else {
        SetIdentifyCode(option, code);
    }
}

// An IC whose description asks for a recent writer is refused by an older one.
CMainUI::StepResult CMainUI::CheckIcNeedsRecentWriter() {
    ULONG flag = 0;
    if (!GetDDFParamValue("BodyPropertyFlag", flag) || (flag & 0x02) == 0) {
        return std::nullopt;
    }
    switch (writer::RunsRecentIcs(m_pInfo->dwWriterType, m_pInfo->dwFwVer)) {
    case writer::RecentIcSupport::No:
        return StepStop{.id = IDS_DOES_NOT_SUPPORT_IC};
    case writer::RecentIcSupport::FirmwareTooOld:
        return StepStop{.text = kFwTooOld};
    default:
        return std::nullopt;
    }
}

// The description's flags for this download: the slave chip, the identification
// code's kind, the clone request and the buzzer level. Whether the writer is to
// clone the MCU ROM is the answer.
bool CMainUI::PutBodyPropertyFlags(const _stBODYINFO& body) {
    const _GLOBAL_INFO& g = *m_pInfo;
    if (ULONG flag2 = 0; GetDDFParamValue("BodyPropertyFlag2", flag2)) {
        if (m_bSlaveIC) {
            flag2 |= 0x02;
        }
        flag2 &= ~ULONG{0x60};
        if (m_stIdentifyCode.bEnable && m_stIdentifyCode.nType != 0) {
            flag2 |= static_cast<ULONG>(m_stIdentifyCode.nType) << 5;
        }
        ModifyDescription(Format("BodyPropertyFlag2=%d", static_cast<long>(flag2)), 1);
    }
    bool cloneRequest = false;
    if (ULONG flag = 0; GetDDFParamValue("BodyPropertyFlag", flag)) {
        flag &= ~ULONG{0x30};
        if (m_pApp->m_bCLONEROM && writer::ClonesMcuRom(g.dwWriterType, g.dwFwVer) &&
            m_oMemBuffer.m_nLenVoice == 0) {
            if (m_bSlaveIC) {
                flag &= 0x8F;
            } else {
                flag |= 0x40;
                cloneRequest = true;
            }
        }
        flag |= static_cast<ULONG>((3 - m_nSoundLevel) & 0x03) << 4;
        ModifyDescription(Format("BodyPropertyFlag=%d", static_cast<long>(flag)), 1);
        ModifyDescription(Format("PROMwidth=%d", body.byPROMWidth), 1);
    }
    return cloneRequest;
}

// The converter settings the description is built with; `undo` takes each back.
CMainUI::StepResult CMainUI::AdjustConverterForDownload(ConverterUndo& undo) {
    if (ULONG hasrc = 0xFF; TrimICFunction(hasrc) && hasrc != 0xFF) {
        undo.hasrc = hasrc;
    }
    if (!SupportType7()) {
        return StepStop{};
    }
    if (ULONG width = 0; ModifyProgSpeed(width, 1)) {
        undo.clockWidth = width;
    }
    if (m_pApp->m_bSecurityMode) {
        MoveDataAddressesForSecurity(m_strCustomMcuName);
    }
    JustRCount();
    if (m_bSel3V) {
        ULONG program = 0;
        ULONG verify = 0;
        if (GetDDFParamValue("ProgramVDD", program) && GetDDFParamValue("VerifyVDD", verify)) {
            undo.voltages = std::pair{program, verify};
        }
    }
    SetICP3V(m_bSel3V);
    return std::nullopt;
}

// What the built description says of the IC that this writer cannot run, and the
// lock detection the user left off.
CMainUI::StepResult CMainUI::CheckBuiltDescription() {
    _GLOBAL_INFO& g = *m_pInfo;
    BYTE* ddf = g.pbyDeviceDescription;
    const DWORD ddfLen = ddf != nullptr ? g.dwDeviceDescriptionLen : 0;
    if (ddfLen > kDdfFunMap1 && (ddf[kDdfFunMap1] & 0x40) != 0 &&
        !writer::ModelOf(g.dwWriterType).runsFunMap1Ics) {
        return StepStop{.id = IDS_DOES_NOT_SUPPORT_IC};
    }
    if (m_pApp->m_stHideParam.m_nICLockDetect == 0 && ddfLen > kDdfFuncMap) {
        ddf[kDdfFuncMap] &= static_cast<BYTE>(~0x10);
    }
    return std::nullopt;
}

// The speed and the trim setting go back now that the description is built; the
// user's "no ID check" goes into the converter's FuncMap.
void CMainUI::TakeBackBuildSettings(ConverterUndo& undo, const _stBODYINFO& body) {
    undo.UndoSpeed();
    undo.UndoHasrc();
    if (ULONG funcMap = 0; m_pApp->m_stHideParam.m_nNoCheckID && GetDDFParamValue("FuncMap", funcMap)) {
        if ((body.byMTPCheckID & 0x03) != 0) {
            funcMap |= 4;
        }
        ModifyDescription(Format("FuncMap=%d", static_cast<long>(funcMap)), 1);
    }
}

// The block of operations the writer runs on its own: erase where the IC has
// something to erase, program, verify, and lock where the IC can be locked.
void CMainUI::MakeDownloadAutoCommand(const _stBODYINFO& ic) {
    _GLOBAL_INFO& g = *m_pInfo;
    const _stBODYINFO* body = &ic;
    std::vector<BYTE> userData(g.pbySpecialData,
                               g.pbySpecialData + (g.pbySpecialData ? g.dwSpecialDataLen : 0));
    std::vector<BYTE> autoCommand;
    {
        CSmartProgramming smart(&g, body, SmartHostOf(*this));
        _LAST_OPERATION& op = smart.m_CurOperation;
        smart.InitializeOperation("", 0);
        const DWORD type = body->nBodyType;
        if (type == 2 || type == 3 || type == 4 || body->bHasMXICFlash) {
            op.Erase.bSel = 1;
            smart.InitializeOperation(SmartOp::Erase, 0);
        }
        op.bCheckID = type == 1 || ((type == 2 || type == 3) && (body->byMTPCheckID & 0x03) != 0) ? 1 : 0;
        op.Program.bSel = 1;
        op.Verify.bSel = 1;
        smart.InitializeOperation(SmartOp::Program, 0);
        smart.InitializeOperation(SmartOp::Verify, 0);
        if (type == 1) {
            op.bCheckID = 1;
        }
        if (type != 5 && type != 4 && !m_bV61File) {
            const bool voice = tessaro::EqualNoCase(body->szBody, "VOICE");
            smart.InitializeOperation(SmartOp::Lock, voice || (type != 2 && type != 3) ? 1 : 0);
        }
        smart.MakeAutoCommandData(0);
        autoCommand.assign(g.pbyAutocommand, g.pbyAutocommand + (g.pbyAutocommand ? g.dwAutocommandLen : 0));
    }
    // The window-less object takes its blocks with it: the record keeps copies.
    smart::ReplaceAutoCommand(g, autoCommand);
    smart::ReplaceSpecialData(g, userData);
}

void CMainUI::NoteProgrammeDownload(bool taken) {
    if (taken && m_pInfo != nullptr) {
        m_writerProgramme.Note(smart::AutoCommandOf(*m_pInfo), smart::UserDataOf(*m_pInfo));
    } else {
        m_writerProgramme.Forget();
    }
}

// The writer transfers of the main IC: the encrypted areas, the package area, the
// clone request and everything else in one. 1 when the writer took all of it.
int CMainUI::TransferDownload(const _stBODYINFO& body, bool cloneRequest, int p4, int p5) {
    _GLOBAL_INFO& g = *m_pInfo;
    // The package area the description's build left in the record is this transfer's now.
    std::unique_ptr<BYTE[], void (*)(BYTE*)> packageArea(g.pbyTempBuf, FreeRecordBuffer);
    const DWORD packageLen = g.pbyTempBuf != nullptr ? g.dwTempBufLen : 0;
    g.pbyTempBuf = nullptr;
    g.dwTempBufLen = 0;

    int ok = 1;
    if (writer::TakesEncryptedAreas(g.dwWriterType, g.dwFwVer, tessaro::StandardFirmwareOf(g.dwWriterType)) &&
        GetEncodeFlag(2)) {
        ok = DownloadEncryptArea(1);
    }
    Sleep(500);
    if (!ok || !DownloadASICData(packageArea.get(), packageLen, false)) {
        return 0;
    }
    std::vector<BYTE> scrambled;
    std::optional<ScopedVoiceSwap> swap;
    if (m_pApp->m_bSecurityMode && body.nSizeOfCode != 0) {
        scrambled = EncryptPROM(body, g.FileBuf, m_pbyTmpBLBuffer, CurrentBootloaderSize());
        swap.emplace(g, scrambled);
    }
    // A clone copy the writer refused would leave it without what the
    // download promised: the transfer's own text reports it, and the download fails.
    const bool cloned =
        m_bSlaveIC || !cloneRequest || FunOperate(FUN_DOWNLOAD, DATA_TYPE_CLONE_MCU_ROM, 0, 0, 0, 0) == 0;
    if (!cloned || FunOperate(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL, 0, 0, p4, p5) != 0) {
        NoteProgrammeDownload(false);
        return 0;
    }
    NoteProgrammeDownload(true);
    m_pApp->m_dwSWState = 1;
    m_writerDataCause.store(WriterDataCause::Changed);
    return 1;
}
