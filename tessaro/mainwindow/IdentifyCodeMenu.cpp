// The identification code's menu commands and its restoring from an uploaded
// option area: the two dialogs are reached through their handlers, the option
// fields through the bit readers of IdentifyCode.cpp.
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/mainwindow/IdentifyCodeDialogs.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainUI.h"

#include <utility>

namespace mainui {
namespace {

// The single handler set behind both the setter and the getter. As a function-local static it
// exists on first use, whatever the order in which files initialize. Both handlers start empty,
// and the commands below then act as if the dialog was cancelled at once.
IdentifyDialogHandlers& Handlers() {
    static IdentifyDialogHandlers handlers;
    return handlers;
}

} // namespace

IdentifyDialogHandlers SetIdentifyDialogHandlers(IdentifyDialogHandlers handlers) {
    // std::exchange stores the new set and hands back the one it replaced, so a caller can put the
    // earlier set back when it is done.
    return std::exchange(Handlers(), std::move(handlers));
}

const IdentifyDialogHandlers& GetIdentifyDialogHandlers() {
    return Handlers();
}

} // namespace mainui

namespace {

// Timer 2 of the main window counts the password countdown down (OnTimer).
constexpr UINT_PTR kIdentifyTimer = 2;
// Timer period of one second; m_nTimeWait is kept in seconds.
constexpr UINT kIdentifyTimerMs = 1000;
// The countdown is restarted at this value whenever an accepted change sets kind 1 or 2.
constexpr UINT kPasswordWaitSeconds = 20;

// Index i stands for range i + 1. Restoring checks the box at nRange - 1, and the checksum read
// turns the first checked box back into 1, 2 or 3.
constexpr int kRangeButtons[] = {mainui::IDC_RANGE_CODE, mainui::IDC_RANGE_CODE_OPT, mainui::IDC_RANGE_ALL};

// The code bytes up to the first zero byte.
std::vector<BYTE> CodeUpToZero(std::initializer_list<BYTE> bytes) {
    // Bytes after the first zero are dropped even when they are not zero, so {'A', 0, 'C'} gives
    // "A" and a leading zero gives an empty code.
    std::vector<BYTE> code;
    for (const BYTE b : bytes) {
        if (b == 0) {
            break;
        }
        code.push_back(b);
    }
    return code;
}

// An offset past the end reads as 0, so a short or empty option area yields a shorter or empty
// code rather than an out-of-range read.
BYTE ByteAt(std::span<const BYTE> option, size_t offset) {
    return offset < option.size() ? option[offset] : 0;
}

} // namespace

// r.code stays unset when the stored text must be kept, and is an empty vector when the text must
// be cleared. bEnable, nType and bOldAlgorithm keep their zero defaults wherever a family has no
// such field.
CMainUI::IdentifyRestore CMainUI::ReadIdentifyFromOpt(const _stBODYINFO& body, std::span<const BYTE> option) {
    IdentifyRestore r;
    if (CBodyInfo::IsType2X(&body)) {
        // This family has no code bytes: an empty vector makes the restore clear the stored text.
        // The range comes from bits 0-1 of word 3 and the old-algorithm flag from bit 2.
        r.code = std::vector<BYTE>{};
        r.nRange = GetOptBits(option, 3, 0, 2);
        r.bOldAlgorithm = GetOptBits(option, 3, 2, 1);
        return r;
    }
    const bool type31 = CBodyInfo::IsType31(&body);
    if (type31 || CBodyInfo::IsType26(&body)) {
        // The control word differs between the two families. The code bytes are read at byte
        // offsets word * 2: both bytes of word 59 and the first of word 60 for type 31, and the
        // first byte of words 9, 10 and 11 for type 26.
        const unsigned control = type31 ? 56 : 8;
        // A single two-bit field at bit 4 yields both the enable flag and the kind, through
        // KindFromBits.
        KindFromBits(static_cast<BYTE>(GetOptBits(option, control, 4, 2)), r.bEnable, r.nType);
        if (r.bEnable != 0) {
            r.code =
                type31
                    ? CodeUpToZero(
                          {ByteAt(option, 59 * 2), ByteAt(option, 59 * 2 + 1), ByteAt(option, 60 * 2)})
                    : CodeUpToZero({ByteAt(option, 9 * 2), ByteAt(option, 10 * 2), ByteAt(option, 11 * 2)});
        }
        // These families carry no old-algorithm bit, so bOldAlgorithm stays false and the restore
        // clears that check box.
        r.nRange = GetOptBits(option, control, 2, 2);
        return r;
    }
    // Every other family, type 8 included: word 20 and the 24-bit field of words 26-29.
    r.bEnable = GetOptBits(option, 20, 13, 1);
    r.nRange = GetOptBits(option, 20, 10, 2);
    r.bOldAlgorithm = GetOptBits(option, 20, 12, 1);
    DWORD value = 0;
    for (unsigned word = 26; word <= 29; ++word) {
        // Each of words 26-29 adds its six bits below those already read, word 26 highest. Fields
        // 1, 2, 3 and 4 give 0x420C4, which splits into the bytes 0x04, 0x20 and 0xC4.
        value = value << 6 | GetOptBits(option, word, 8, 6);
    }
    // The high byte comes first. A zero high byte therefore empties the code even when the lower
    // bytes are set.
    r.code = CodeUpToZero(
        {static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)});
    return r;
}

void CMainUI::RestoreIdentifyFromOpt() {
    // Only the UI caller with a chip body loaded restores anything; otherwise the settings and
    // check boxes stay as they were.
    if (CallerType() != CALLER_TYPE_UI || m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        return;
    }
    const IdentifyRestore r = ReadIdentifyFromOpt(*m_pInfo->pBody, m_oMemBuffer.m_pMemOption);
    m_stIdentifyCode.bEnable = r.bEnable;
    m_stIdentifyCode.nType = r.nType;
    // The stored buffer keeps a trailing zero that byLen does not count: "AB" is stored as
    // {'A','B',0} with byLen 2.
    if (r.code) {
        m_stIdentifyCode.pbyBuf = *r.code;
        m_stIdentifyCode.pbyBuf.push_back(0);
        m_stIdentifyCode.byLen = static_cast<BYTE>(r.code->size());
    }
    // A range of 0 or above 3 leaves the three boxes untouched; a range of 1 to 3 checks exactly
    // one box and clears the other two.
    if (r.nRange >= 1 && r.nRange <= 3) {
        for (int i = 0; i < 3; ++i) {
            CheckDlgButton(kRangeButtons[i], i + 1 == r.nRange ? 1 : 0);
        }
    }
    // Written every time, so a family without the flag unchecks the box.
    CheckDlgButton(mainui::IDC_CHK_PREV104, r.bOldAlgorithm);
}

void CMainUI::OnIdentifyCode() {
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    mainui::IdentifyCodeDialogIn in;
    // The text is bounded by byLen, by the buffer size and by the first zero, whichever comes
    // first.
    for (size_t i = 0; i < m_stIdentifyCode.byLen && i < m_stIdentifyCode.pbyBuf.size(); ++i) {
        if (m_stIdentifyCode.pbyBuf[i] == 0) {
            break;
        }
        in.strCode.push_back(static_cast<char>(m_stIdentifyCode.pbyBuf[i]));
    }
    in.bEnable = m_stIdentifyCode.bEnable;
    in.nType = m_stIdentifyCode.nType;
    in.nTimeWait = m_stIdentifyCode.m_nTimeWait;
    in.bType31 = body != nullptr && CBodyInfo::IsType31(body);

    mainui::IdentifyCodeDialogOut out;
    // Out starts with bOk false and the current countdown. With no handler installed, the command
    // therefore takes the cancel path and resumes the same countdown.
    out.nTimeWait = in.nTimeWait;
    if (const auto& dialog = mainui::GetIdentifyDialogHandlers().identifyCode) {
        out = dialog(GetSafeHwnd(), in);
    }
    // The running flag is updated even without a window, so the window-less object still tracks
    // the countdown state.
    const auto stopCountdown = [this] {
        if (m_bTimer2 != 0 && m_hWnd != nullptr) {
            KillTimer(m_hWnd, kIdentifyTimer);
        }
        m_bTimer2 = 0;
    };
    const auto startCountdown = [this] {
        if (m_hWnd != nullptr) {
            SetTimer(m_hWnd, kIdentifyTimer, kIdentifyTimerMs);
        }
        m_bTimer2 = 1;
    };
    // OK with everything as it was is a Cancel: the file is not changed and the
    // writer already holds that code. A disabled code has no kind nor text.
    const bool unchanged = out.bEnable == in.bEnable &&
                           (out.bEnable == 0 || (out.nType == in.nType && out.strCode == in.strCode));
    // Cancel path: the countdown resumes from whatever the dialog reports and is restarted only
    // when that value is not zero.
    if (!out.bOk || unchanged) {
        stopCountdown();
        m_stIdentifyCode.m_nTimeWait = out.nTimeWait;
        if (out.nTimeWait != 0) {
            startCountdown();
        }
        return;
    }
    m_stIdentifyCode.bEnable = out.bEnable;
    m_stIdentifyCode.nType = out.nType;
    // Kinds 1 and 2 restart the countdown at 20 seconds before the text is checked, so this
    // happens even if TakeIdentifyCodeText then refuses the text. Kind 0 leaves the timer as it
    // is.
    if (out.nType == 1 || out.nType == 2) {
        stopCountdown();
        m_stIdentifyCode.m_nTimeWait = kPasswordWaitSeconds;
        startCountdown();
    }
    // A code longer than three characters is refused whole (and the code
    // disabled): the option area is then left as it is.
    if (TakeIdentifyCodeText(out.strCode, out.bEnable, out.nType) == 0) {
        return;
    }
    // The monitored file name is marked as changed before the option area is rewritten.
    AddAsteriskEnd(m_strMonitorFile);
    WriteIdentifyToOpt(1, 0, 0, 1, 0);
}

void CMainUI::OnReadChecksum() {
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    mainui::ReadLockDialogIn in;
    // The first checked box wins; with none checked byFlag stays 0.
    for (int i = 0; i < 3; ++i) {
        if (IsDlgButtonChecked(kRangeButtons[i]) != 0) {
            in.byFlag = static_cast<BYTE>(i + 1);
            break;
        }
    }
    if (body != nullptr) {
        in.bType2021 = CBodyInfo::IsType2X(body);
        in.bType31 = CBodyInfo::IsType31(body);
        in.bType26 = CBodyInfo::IsType26(body);
        in.bType8 = CBodyInfo::IsType8(body->byProgramIdx);
    }
    mainui::ReadLockDialogOut out;
    // The window's timer handling is stopped for the dialog and started again afterwards, whether
    // or not a handler ran.
    MyKillTimer();
    if (const auto& dialog = mainui::GetIdentifyDialogHandlers().readLock) {
        out = dialog(GetSafeHwnd(), in);
    }
    MySetTimer();
    // The control window is set back to this object after every dialog, read or not.
    m_pApp->m_pwndControl = this;
    // The state is cleared and the window refreshed only after a chip was actually read.
    if (out.bRead) {
        m_pApp->m_dwSWState = 0;
        UpdateUI(1, 1, 1, 0, 1, 1, 0, 0, m_strMonitorFile);
    }
}
