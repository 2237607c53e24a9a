// The chip operations: each checks that the chip in the writer is the selected
// IC, stops the poll, runs its Brisalt calls (on a worker thread for the main
// window), shows the execution time and starts the poll again.
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/MainView.h"

#include "platform/clock.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyIDMap.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/resources/StringTable.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterModels.h"
#include "writer/protocol/WriterProtocol.h"

#include <cstdio>
#include <optional>

using namespace mainui;

namespace {

constexpr int kChipLocked = 50;
constexpr BYTE kProgramIndexType8 = writer::devicecheck::kTwoPartIdProgramIndex;
constexpr WORD kNoDetectedId = 1023;

} // namespace

// ---- starting ------------------------------------------------------------------------------

int CMainUI::StartOperation(int (CMainUI::*procedure)()) {
    if (CallerType() != CALLER_TYPE_UI) {
        // A command caller runs on its own thread (a command-mode command on the
        // operation worker), never beside a running operation, and holds the busy flag
        // as a click's worker does, so that no click starts one beside it.
        if (!tessaro::ClaimBusyToken(m_bProgCmdToken)) {
            return 0;
        }
        return (this->*procedure)();
    }
    // A click while an operation runs does nothing.
    tessaro::StartWindowWorker(m_bProgCmdToken, m_opThread, m_bOpAlive,
                               [this, procedure] { (this->*procedure)(); });
    return 1;
}

int CMainUI::OnBtnBlankEx() {
    return StartOperation(&CMainUI::OnBlank);
}
// Program and Verify act on the image the writer was given: while the window's image
// is not that one, the button's click and the console's command are refused alike.
int CMainUI::OnBtnProgramEx() {
    return RefuseChipOp(ChipOp::Program) ? 0 : StartOperation(&CMainUI::OnProgram);
}
int CMainUI::OnBtnVerifyEx() {
    return RefuseChipOp(ChipOp::Verify) ? 0 : StartOperation(&CMainUI::OnVerify);
}

int CMainUI::RefuseChipOp(ChipOp op) {
    // A click while an operation runs starts nothing and says nothing.
    if (m_bProgCmdToken.load() != 0) {
        return 0;
    }
    const std::optional<std::string> why = ChipOpRefusal(Snapshot(), op);
    if (why) {
        SendSelf(FUN_MSG_TEXT, *why);
    }
    return why ? 1 : 0;
}

// The host's operation connected the writer itself: it is on line whatever a poll saw.
std::optional<std::string> CMainUI::HostChipOpRefusal(ChipOp op) const {
    UiStateSnapshot s = Snapshot();
    s.connected = true;
    return ChipOpRefusal(s, op);
}

void CMainUI::SayWhyChipOpsWait() {
    if (const std::optional<std::string> why = ChipOpRefusal(Snapshot(), ChipOp::Verify)) {
        SendSelf(FUN_MSG_TEXT, *why);
    }
}
int CMainUI::OnBtnLockEx() {
    return StartOperation(&CMainUI::OnLock);
}
int CMainUI::OnBtnEraseEx() {
    return StartOperation(&CMainUI::OnErase);
}
int CMainUI::OnBtnReadEx() {
    return StartOperation(&CMainUI::OnRead);
}

void CMainUI::OnBtnCheckIC() {
    tessaro::StartWindowWorker(m_bProgCmdToken, m_opThread, m_bOpAlive, [this] { OnCheckIC(); });
}

int CMainUI::OnCheckIC() {
    CheckIC(0, nullptr);
    FinishOperation();
    return 1;
}

void CMainUI::OnBtnSmart() {
    if (m_bWindowless) {
        return;
    }
    if (const auto& smart = tessaro::GetMainDialogHandlers().smartProgramming) {
        smart(GetDlgItemText(IDC_DETECTED_IC), m_pApp->m_bSecurityMode != 0);
    }
    m_pApp->m_pwndControl = this;
    UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
}

// ---- procedures -----------------------------------------------------------------------------

int CMainUI::CommonOperation(unsigned operation) {
    if (!ExamineIC()) {
        FinishOperation();
        return 0;
    }
    UpdateUIWhenAccessWriter(1);
    MyKillTimer();
    const std::uint64_t start = GetTickCount64();
    const int r = OperateWholeChip(operation);
    ShowExecuteTime(start);
    MySetTimer();
    UpdateUIWhenAccessWriter(0);
    FinishOperation();
    return r == 0 ? 1 : 0;
}

int CMainUI::OnBlank() {
    return CommonOperation(FUN_BLANK_CHECK);
}
int CMainUI::OnVerify() {
    return CommonOperation(FUN_VERIFY);
}
int CMainUI::OnLock() {
    return CommonOperation(FUN_LOCK_ALL);
}
int CMainUI::OnErase() {
    return CommonOperation(FUN_ERASE);
}

int CMainUI::OperateWholeChip(unsigned operation) {
    return FunOperate(operation, 0xFF, 0, 0, m_bSlaveIC ? WHOLE_PACKAGE : 0, 0);
}

int CMainUI::OnRead() {
    if (!ExamineIC()) {
        FinishOperation();
        return 0;
    }
    int autoUpload = IsDlgButtonChecked(IDC_CHK_AUTO_UPLOAD);
    UpdateUIWhenAccessWriter(1);
    MyKillTimer();
    const std::uint64_t start = GetTickCount64();
    const int r = OperateWholeChip(FUN_READ);
    ShowExecuteTime(start);
    MySetTimer();
    UpdateUIWhenAccessWriter(0);
    if (r == kChipLocked) {
        FinishOperation();
        return 0;
    }
    if (r != 0) {
        autoUpload = 0; // a failed read uploads nothing
    }
    // The read replaced the download in the writer: when it broke off, nothing was read either.
    m_writerDataCause.store(r == 0 ? WriterDataCause::Changed : WriterDataCause::DownloadBroken);
    m_pApp->m_dwSWState = 3;
    if (!autoUpload && HasUserInterface()) {
        UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
        if (CallerType() == CALLER_TYPE_UI) {
            SayWhyChipOpsWait();
        }
    }
    if (autoUpload && CallerType() == CALLER_TYPE_UI) {
        // The upload runs on this worker while the busy flag stays held, so no click
        // slips in between; it times itself from the start of the read and consumes
        // the note at once, so no later upload inherits it.
        m_bHasTimerBefore = 1;
        m_timeBefore = start;
        return OnUpload();
    }
    FinishOperation();
    return r == 0 ? 1 : 0;
}

int CMainUI::OnProgram() {
    _GLOBAL_INFO& g = *m_pInfo;
    if (!ExamineIC()) {
        FinishOperation();
        return 0;
    }
    UpdateUIWhenAccessWriter(1);
    if (writer::ModelOf(g.dwWriterType).noticesMissingLockedRead) {
        m_pApp->ShowMsgByID(IDS_PROF_FW_NOTICE, "Warning", 1, "", 1, m_hWnd);
    }
    MyKillTimer();
    const std::uint64_t start = GetTickCount64();
    int r = 0;

    // The calibration and erase steps belong to the main window's own interface.
    if (HasUserInterface()) {
        const std::optional<int> steps = RunPreProgramSteps();
        if (!steps) {
            MySetTimer();
            UpdateUIWhenAccessWriter(0);
            FinishOperation();
            return 0;
        }
        r = *steps;
    }
    if (r == 0) {
        r = FunOperate(FUN_WRITE, 0xFF, 0, 0, 0, 0);
        if (r == 0 && g.pBody != nullptr && g.pBody->bForceLockAfterProgram) {
            const std::string notice =
                m_pApp->LoadLocalString("This IC can not execute Lock separately, and the burning action "
                                        "will be locked automatically.");
            r = FunOperate(FUN_LOCK_ALL, 0xFF, 0, 0, 0, 0);
            SendSelf(FUN_MSG_TEXT, notice);
        }
    }

    ShowExecuteTime(start);
    MySetTimer();
    UpdateUIWhenAccessWriter(0);
    if (CallerType() == CALLER_TYPE_UI || CallerType() == CALLER_TYPE_COPYDATA) {
        OnUiThread([&] { m_pApp->UpdatePC(1, r == 0 ? 1 : 0); });
    } else {
        m_pApp->UpdatePC(1, r == 0 ? 1 : 0);
    }
    FinishOperation();
    return r == 0 ? 1 : 0;
}

std::optional<int> CMainUI::RunPreProgramSteps() {
    _GLOBAL_INFO& g = *m_pInfo;
    const _stBODYINFO* body = g.pBody;
    int r = 0;
    if (g.dwRCTempDataAreaLen != 0) {
        if (!writer::ModelOf(g.dwWriterType).calibratesTemperature) {
            m_pApp->ShowMsgByID(IDS_NO_TEMP_TRIM, "Error", 1, "", 1, m_hWnd);
            return std::nullopt;
        }
        if ((r = FunOperate(FUN_TEMP_CALIBRATION, 0xFF, 0, 0, 0, 0)) != 0) {
            return r;
        }
    }
    if (IsDlgButtonChecked(IDC_CHK_ERASE_BEFORE)) {
        if (body != nullptr && body->nBodyType == BODY_TYPE_OTP && body->bHasMXICFlash &&
            GetROMIndex != nullptr) {
            r = FunOperate(FUN_ERASE, GetROMIndex(4), 0, static_cast<int>(body->nSizeOfVoice >> 16),
                           ERASE_BEFORE_PROGRAM, 0);
        } else {
            r = FunOperate(FUN_ERASE, 0xFF, 0, 0, ERASE_BEFORE_PROGRAM, 0);
        }
        if (r != 0) {
            return r;
        }
    }
    // A failed RC calibration ends the sequence too: programming on would count
    // an uncalibrated chip as passed.
    if (m_bSwitchTrimIC == 1 && g.dwRCDataAreaLen != 0) {
        if ((r = FunOperate(FUN_RC_CALIBRATION, 0xFF, 0, 0, 0, 0)) != 0) {
            return r;
        }
    }
    if (writer::CalibratesLdo(g.dwWriterType, g.dwFwVer)) {
        std::string entry;
        if (m_pBodyInfo != nullptr && m_pBodyInfo->HasTrimLDO(entry)) {
            r = FunOperate(FUN_LDO_CALIBRATION, 0xFF, 0, 0, 0, 0);
        }
    }
    return r;
}

// ---- the chip's identity ------------------------------------------------------------------------

WORD CMainUI::GetOIDMask() const {
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (body == nullptr) {
        return 0;
    }
    if (body->byProgramIdx == kProgramIndexType8) {
        return 0xFFFF;
    }
    if (body->nBodyType == BODY_TYPE_OTP) {
        return 0x3FF;
    }
    if (body->bDetect12BitOID) {
        return 0xFFF;
    }
    const unsigned width = body->byPROMWidth;
    return width >= 16 ? 0xFFFF : static_cast<WORD>((1u << width) - 1);
}

namespace {

// The identification number of an IC (its base record or its description) as the
// writer reports it.
template <class Record> WORD IdOf(const Record& ic) {
    return writer::devicecheck::IdOf(ic.byProgramIdx, ic.nPID, ic.nOID);
}

} // namespace

int CMainUI::CheckIC(int bQuiet, WORD* idOut) {
    _GLOBAL_INFO& g = *m_pInfo;
    const _stBODYINFO* body = g.pBody;
    if (body != nullptr && body->nBodyType == BODY_TYPE_MEMORY2 &&
        tessaro::EqualNoCase(body->szBody, "QZ9407")) {
        if (idOut != nullptr) {
            *idOut = static_cast<WORD>(body->nOID);
        }
        if (!bQuiet) {
            m_pApp->ShowMsgToUIByID(IDS_NOT_SUPPORTED_FOR_IC, "", 1, nullptr);
        }
        SetDlgItemText(IDC_DETECTED_IC, "N/A");
        return 1;
    }
    if (body != nullptr && tessaro::EqualNoCase(body->szBody, "QZ64V1")) {
        SetDlgItemText(IDC_DETECTED_IC, "N/A");
        return 1;
    }

    UpdateUIWhenAccessWriter(1);
    MyKillTimer();
    const int r = FunOperate(FUN_CHECK_DEVICE, 0xFF, 0, 0, 0, 0);
    const WORD id = g.wDeviceType;
    const WORD mask = GetOIDMask();
    if (idOut != nullptr) {
        *idOut = id & mask;
    }
    MySetTimer();
    UpdateUIWhenAccessWriter(0);
    if (r != 0) {
        SetDlgItemText(IDC_DETECTED_IC, "N/A");
        return 0;
    }
    if (body != nullptr && (body->byMTPCheckID & 1) && (id & mask) == 0) {
        return 1;
    }
    const bool otp = body != nullptr && body->nBodyType == BODY_TYPE_OTP;
    const WORD v =
        otp && body->byProgramIdx != kProgramIndexType8 ? (id & writer::devicecheck::kOtpIdPresent) : id;
    if (v != 0 && m_pApp->m_pBodyMap != nullptr) {
        std::string found;
        const WORD own = body != nullptr ? IdOf(*body) : 0;
        for (const auto& entry : *m_pApp->m_pBodyMap) {
            const _stBODYINFOBASE* base = entry.base.get();
            if (base == nullptr) {
                continue;
            }
            const WORD candidate = IdOf(*base);
            if ((candidate & mask) != (id & mask)) {
                continue;
            }
            if (found.empty()) {
                found = base->szBody;
            }
            if (body != nullptr && candidate == own) {
                found = base->szBody;
                break;
            }
        }
        if (!found.empty()) {
            SetDlgItemText(IDC_DETECTED_IC, m_pEncryAPF ? m_strMCUAlias : found);
            return 1;
        }
    }
    SetDlgItemText(IDC_DETECTED_IC, "N/A");
    if (otp) {
        if (v != 0) {
            if (!bQuiet) {
                m_pApp->ShowMsgToUIByID(IDS_NO_ID, "", 1, nullptr);
                return 0;
            }
            return 1;
        }
        if (body->byNoDetectIC || mask != 0x3FF) {
            return 1;
        }
        m_pApp->ShowMsgToUIByID(IDS_NO_IC, "", 1, nullptr);
        return 0;
    }
    return 1;
}

int CMainUI::ExamineIC() {
    if (!HasUserInterface()) {
        return 1;
    }
    WORD id = 0;
    if (!CheckIC(1, &id)) {
        return 0;
    }
    const _stBODYINFO* body = m_pInfo->pBody;
    if (!IsDlgButtonChecked(IDC_CHK_CHECK_ID) || m_pApp->m_stHideParam.m_nNoCheckID == 1) {
        return 1;
    }
    if (body != nullptr && (body->byMTPCheckID & 1) && id == 0) {
        return 1;
    }
    const WORD mask = GetOIDMask();
    auto baseOf = [this](const std::string& name) -> const _stBODYINFOBASE* {
        if (m_pBodyInfo == nullptr || name.empty()) {
            return nullptr;
        }
        return static_cast<const _stBODYINFOBASE*>(m_pBodyInfo->GetBodyInfoFromNameEx(name, 1, 0));
    };
    const _stBODYINFOBASE* selected = baseOf(GetDlgItemText(IDC_IC_COMBO));
    const _stBODYINFOBASE* detected = baseOf(GetDlgItemText(IDC_DETECTED_IC));
    const bool type8 = body != nullptr && body->byProgramIdx == kProgramIndexType8;
    const WORD expected = selected != nullptr ? static_cast<WORD>(IdOf(*selected) & mask) : 0xFFFF;
    const WORD found = detected != nullptr ? static_cast<WORD>(IdOf(*detected) & mask)
                                           : static_cast<WORD>(type8 ? 0 : kNoDetectedId);
    if (expected == found) {
        return 1;
    }
    bool mismatch;
    if (body != nullptr && body->nBodyType == BODY_TYPE_OTP) {
        mismatch = found != kNoDetectedId;
    } else {
        mismatch = found != kNoDetectedId || id != 0;
        if (!mismatch) {
            if (found != mask && !(body != nullptr && (body->byMTPCheckID & 2))) {
                return 1;
            }
        }
    }
    if (!mismatch) {
        m_pApp->ShowMsgToUIByID(IDS_NO_ID, "", 1, nullptr);
        return 0;
    }
    char code[16];
    std::snprintf(code, sizeof code, "%Xh)", unsigned{id});
    const std::string text = m_pApp->ShowMsgByID(IDS_MISMATCH, "", 1, code, 0, nullptr);
    SendSelf(FUN_MSG_TEXT_TRANSLATED, text);
    return 0;
}

void CMainUI::ShowExecuteTime(std::uint64_t startTick) {
    const DWORD caller = CallerType();
    if (caller == CALLER_TYPE_DOS_CMD || caller == CALLER_TYPE_WIN_APP || !HasUserInterface()) {
        return;
    }
    // A monotonic tick: a clock change during the operation cannot distort it.
    const std::uint64_t elapsed = GetTickCount64() - startTick;
    const std::string text = ExecuteTimeText(LoadLocalString("Operation Time:"), elapsed);
    SetDlgItemText(IDC_OP_TIME, text);
    if (caller == CALLER_TYPE_COPYDATA) {
        const std::string seconds = ExecuteTimeText("", elapsed);
        m_pApp->ShowMsgByString("Execution Time: " + seconds, nullptr, "", 0, "", 1, 1);
    }
}

// ---- window state -------------------------------------------------------------------------------

mainui::UiStateSnapshot CMainUI::Snapshot() const {
    UiStateSnapshot s;
    s.securityMode = m_pApp->m_bSecurityMode != 0;
    s.engineeringMode = m_pApp->m_stHideParam.m_bK770Mode != 0;
    s.swState = m_pApp->m_dwSWState;
    const std::lock_guard hold(m_icLock);
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    s.hasIc = body != nullptr;
    if (body != nullptr) {
        s.bodyType = body->nBodyType;
        s.hasMxicFlash = body->bHasMXICFlash != 0;
        s.voiceIc = tessaro::EqualNoCase(body->szBody, "Voice");
        // The families whose option data has no place for the algorithm flag.
        s.specialAlgorithm =
            CBodyInfo::IsType26(body) || CBodyInfo::IsType31(body) || CBodyInfo::IsType8(body->byProgramIdx);
    }
    s.v61File = m_bV61File != 0;
    s.fileOpened = m_bHasFileOpened != 0;
    s.partialProgramming = m_stPartialFun.bEnable != 0;
    s.hasCode = m_oMemBuffer.m_nLenCode != 0;
    s.hasOption = m_oMemBuffer.m_nLenOption != 0;
    s.hasDataOrVoice = m_oMemBuffer.m_nLenData != 0 || m_oMemBuffer.m_nLenVoice != 0;
    s.bootloaderFunction = m_stBtp.bEnable != 0 && !m_stISP.bISP;
    s.connected = m_pApp->m_bIsConnect != 0;
    s.cause = m_writerDataCause.load();
    return s;
}

void CMainUI::UpdateUIWhenAccessWriter(int accessing) {
    const DWORD caller = CallerType();
    if (caller == CALLER_TYPE_DOS_CMD || caller == CALLER_TYPE_WIN_APP || !HasUserInterface()) {
        return;
    }
    m_pApp->m_bCanCloseProgram.store(accessing ? 0 : 1);
    // Read and shown in one step on the window's thread, as EnableMenuAndOp.
    OnUiThread([&] {
        UpdateMenuWhenAccessWriter(accessing);
        for (const auto& [id, enabled] : AccessWriterButtons(Snapshot(), accessing != 0)) {
            EnableDlgItem(id, enabled);
        }
    });
}

void CMainUI::EnableMenuAndOp() {
    // The state is read where it is shown, in one step on the window's thread. Read by
    // a worker (the writer poll) and shown control by control after it, it put back
    // what a later update of the window's own had replaced: a file opened while the
    // poll connected the writer was left with every button grey.
    OnUiThread([&] {
        for (const auto& [id, enabled] : EnableMenuAndOpButtons(Snapshot())) {
            EnableDlgItem(id, enabled);
        }
        ApplyMenuStates(EnableMenuRules(MenuSnapshot()));
        if (auto* view = dynamic_cast<mainui::CMainView*>(m_pView)) {
            view->SetHexBlue(HexBlue(m_pApp->m_dwSWState));
        }
    });
}

void CMainUI::UpdateUI(int f1, int f2, int f3, int f4, int f5, int f6, int f7, int f8,
                       const std::string& title) {
    const DWORD caller = CallerType();
    if (caller == CALLER_TYPE_DOS_CMD || caller == CALLER_TYPE_WIN_APP) {
        if (f7 && m_pApp->m_stHideParam.m_nWriteIdentify) {
            // Nothing is shown, but the option data takes the numbers the checksum
            // display would write.
            WriteIdentifyToOpt(0, 1, 1, 0, 0);
        }
        return;
    }
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (f1) {
        EnableMenuAndOp();
    }
    if (f2) {
        UpdateHex();
    }
    if (f3) {
        UpdateAutoEraseCheckID();
    }
    if (f4) {
        if (auto* view = dynamic_cast<mainui::CMainView*>(m_pView)) {
            const std::vector<std::string> entries = IcBoxEntries();
            OnUiThread([&] { view->SetIcList(entries, entries.empty() ? -1 : 0); });
        }
    }
    if (f5) {
        SetDlgItemText(IDC_IC_VERSION, body != nullptr ? body->szVersion : "");
    }
    if (f6) {
        SetDlgItemText(IDC_DETECTED_IC, "N/A");
    }
    if (f7) {
        UpdateChkSum();
    }
    if (f8) {
        ChangeDlgText(title, m_pApp->m_strAPName);
    }
}
