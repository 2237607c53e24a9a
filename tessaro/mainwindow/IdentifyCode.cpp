// The identification code, checksum and verify code kept in spare option bits:
// bit-field writers of the option buffer (little-endian 16-bit words) that never
// write beyond it, the default code made from the writer's firmware number, and
// the two-bit kind field of the families that have one.
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/ViewRules.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>

namespace {

// The general family's code: bits 8-13 of words 26 to 29, most significant first.
constexpr unsigned kCodeFirstWord = 26;
// Four words of six code bits each hold 24 bits, which is exactly the three code bytes that
// SetIdentifyCode takes.
constexpr unsigned kCodeWords = 4;
constexpr unsigned kFieldBits = 6;
constexpr unsigned kFieldTopBit = 13;

} // namespace

void CMainUI::SetOptBit(std::span<BYTE> option, unsigned word, unsigned firstBit, unsigned count, WORD value,
                        unsigned shift) {
    // A field that would reach past the buffer's last whole word, is empty, or spans more than 16
    // bits leaves the buffer unchanged, with no error.
    if ((word + 1u) * 2u > option.size() || count == 0 || firstBit + count > 16) {
        return;
    }
    // For example, count 6 at firstBit 8 gives the mask 0x3F00; count 16 at bit 0 gives 0xFFFF,
    // because the shift is done on a 32-bit unsigned value.
    const WORD fieldMask = static_cast<WORD>(((1u << count) - 1u) << firstBit);
    WORD w = static_cast<WORD>(option[word * 2] | (option[word * 2 + 1] << 8));
    // The value is shifted right by `shift` first, and the mask drops any bits above the field.
    // For example, a checksum 0xC123 with shift 14, count 2 and firstBit 8 puts 0b11 in bits 8-9.
    w = static_cast<WORD>((w & ~fieldMask) | (((value >> shift) << firstBit) & fieldMask));
    option[word * 2] = static_cast<BYTE>(w);
    option[word * 2 + 1] = static_cast<BYTE>(w >> 8);
}

WORD CMainUI::GetOptBits(std::span<const BYTE> option, unsigned word, unsigned firstBit, unsigned count) {
    // An out-of-range read returns 0, which looks the same as a cleared field.
    if ((word + 1u) * 2u > option.size() || count == 0 || firstBit + count > 16) {
        return 0;
    }
    const WORD w = static_cast<WORD>(option[word * 2] | (option[word * 2 + 1] << 8));
    return static_cast<WORD>((w >> firstBit) & ((1u << count) - 1u));
}

void CMainUI::SetIdentifyCode(std::span<BYTE> option, std::span<const BYTE> code) {
    // The code fields end in word 29 (bytes 58-59), so a buffer shorter than 64 bytes is left
    // untouched.
    if (option.size() < 64) {
        return;
    }
    // All four fields are cleared first, so an empty or short code leaves zeros and the OR below
    // amounts to setting each bit.
    for (unsigned w = 0; w < kCodeWords; ++w) {
        SetOptBit(option, kCodeFirstWord + w, 8, kFieldBits, 0, 0);
    }
    // Only the first three code bytes are used.
    const size_t bits = std::min<size_t>(code.size(), 3) * 8;
    for (size_t k = 0; k < bits; ++k) {
        // The bits are taken most significant first. Bit k goes to word 26 + k/6 at bit 13 - k%6:
        // k=0 lands in word 26 bit 13, k=6 in word 27 bit 13, and k=23 in word 29 bit 8.
        const unsigned bit = (code[k / 8] >> (7 - k % 8)) & 1u;
        const unsigned word = kCodeFirstWord + static_cast<unsigned>(k / kFieldBits);
        const unsigned pos = kFieldTopBit - static_cast<unsigned>(k % kFieldBits);
        const WORD current = GetOptBits(option, word, pos, 1);
        SetOptBit(option, word, pos, 1, static_cast<WORD>(current | bit), 0);
    }
}

std::vector<BYTE> CMainUI::FwVerToIdentifyCode(DWORD fwVer) {
    const DWORD v = writer::FirmwareNumber(fwVer);
    // Three nibbles of the firmware number, high one first. For example, 0x123 gives {1, 2, 3};
    // bits above bit 11 are dropped.
    return {static_cast<BYTE>((v >> 8) & 0xF), static_cast<BYTE>((v >> 4) & 0xF), static_cast<BYTE>(v & 0xF)};
}

void CMainUI::WriteChecksumToOpt(std::span<BYTE> option, WORD checksum) {
    // The 16-bit checksum is spread as 2+6+6+2 bits. Bits 15-14 go to word 20 bits 8-9, bits 13-8
    // to word 21, bits 7-2 to word 22, and bits 1-0 to word 23 bits 12-13.
    SetOptBit(option, 20, 8, 2, checksum, 14);
    SetOptBit(option, 21, 8, 6, checksum, 8);
    SetOptBit(option, 22, 8, 6, checksum, 2);
    SetOptBit(option, 23, 12, 2, checksum, 0);
}

void CMainUI::WriteVerifyCodeToOpt(std::span<BYTE> option, WORD verifyCode) {
    // Split as 4+6+6 bits: bits 15-12 go to word 23 bits 8-11, beside the checksum's bits 12-13.
    // Bits 11-6 go to word 24 and bits 5-0 to word 25.
    SetOptBit(option, 23, 8, 4, verifyCode, 12);
    SetOptBit(option, 24, 8, 6, verifyCode, 6);
    SetOptBit(option, 25, 8, 6, verifyCode, 0);
}

BYTE CMainUI::IdentifyKindBits(int bEnable, int nType) {
    if (bEnable == 0) {
        return 0;
    }
    // Kind 0 is stored as 1 and kind 1 as 2. Any other kind is stored as 0, which KindFromBits
    // reads back as disabled.
    return nType == 0 ? 1 : nType == 1 ? 2 : 0;
}

void CMainUI::KindFromBits(BYTE bits, int& bEnable, int& nType) {
    // Both 0 and 3 read as disabled with kind 0, so a stored pattern of 3 does not survive a round
    // trip.
    switch (bits & 3) {
    case 1:
        bEnable = 1;
        nType = 0;
        break;
    case 2:
        bEnable = 1;
        nType = 1;
        break;
    default:
        bEnable = 0;
        nType = 0;
        break;
    }
}

bool CMainUI::AcceptIdentifyCode(const std::string& text) {
    // The length is judged whole: a byte-sized count would let 257 characters pass as 1.
    return text.size() <= 3;
}

void CMainUI::PutFwVerToIdentifyCode() {
    const std::vector<BYTE> code = FwVerToIdentifyCode(m_pInfo != nullptr ? m_pInfo->dwFwVer : 0);
    // The buffer holds the three nibbles plus a trailing zero. byLen counts only the three
    // nibbles, and bEnable is left unchanged.
    m_stIdentifyCode.pbyBuf.assign(code.begin(), code.end());
    m_stIdentifyCode.pbyBuf.push_back(0);
    m_stIdentifyCode.byLen = static_cast<BYTE>(code.size());
}

void CMainUI::SetIdentifyCodeType26(std::span<BYTE> option, std::span<const BYTE> code) {
    // The code sits in the low bytes of words 9-11 and their high bytes are kept. A missing code
    // byte is written as 0.
    if (option.size() < 128) {
        return;
    }
    for (unsigned i = 0; i < 3; ++i) {
        option[(9 + i) * 2] = i < code.size() ? code[i] : 0;
    }
}

void CMainUI::SetIdentifyCodeType31(std::span<BYTE> option, std::span<const BYTE> code) {
    if (option.size() < 128) {
        return;
    }
    // Byte offsets: both bytes of word 59, then the low byte of word 60.
    constexpr size_t places[] = {59 * 2, 59 * 2 + 1, 60 * 2};
    for (unsigned i = 0; i < 3; ++i) {
        option[places[i]] = i < code.size() ? code[i] : 0;
    }
}

void CMainUI::WriteIdentifyGeneral(std::span<BYTE> option, int bEnable, std::span<const BYTE> code,
                                   int bWriteCode, int range, int bOldAlgorithm) {
    // A disabled code is cleared. An enabled one is rewritten only when bWriteCode is set, so
    // otherwise the code already in the buffer stays.
    if (bEnable == 0) {
        SetIdentifyCode(option, {});
    } else if (bWriteCode != 0) {
        SetIdentifyCode(option, code);
    }
    // Word 20 bits 10-13 hold the control bits, and bits 8-9 keep the checksum's top bits. A range
    // outside 1..3 is stored as 0.
    SetOptBit(option, 20, 13, 1, bEnable != 0 ? 1 : 0, 0);
    SetOptBit(option, 20, 10, 2, static_cast<WORD>(range >= 1 && range <= 3 ? range : 0), 0);
    SetOptBit(option, 20, 12, 1, bOldAlgorithm != 0 ? 1 : 0, 0);
}

int CMainUI::TakeIdentifyCodeText(const std::string& text, int bEnable, int nType) {
    if (!AcceptIdentifyCode(text)) {
        // A rejected text disables and empties the code but keeps nType, then warns the user and
        // returns 0.
        m_stIdentifyCode.bEnable = 0;
        m_stIdentifyCode.byLen = 0;
        m_stIdentifyCode.pbyBuf.clear();
        const std::string message = LoadLocalString("Error Identification Code!");
        m_pApp->MsgBox(GetSafeHwnd(), message.c_str(), "Warning", MB_OK);
        return 0;
    }
    m_stIdentifyCode.bEnable = bEnable;
    m_stIdentifyCode.nType = nType;
    m_stIdentifyCode.pbyBuf.assign(text.begin(), text.end());
    m_stIdentifyCode.pbyBuf.push_back(0);
    // At most 3 after the check above, so the count fits the byte-sized length.
    m_stIdentifyCode.byLen = static_cast<BYTE>(text.size());
    return 1;
}

namespace {

// A byte of a value into the low byte of an option word.
void SetLowByte(std::span<BYTE> option, unsigned word, WORD value, unsigned shift) {
    // Pairs with shift 0 and 8 store a 16-bit value in the low bytes of two words. For example,
    // 0x1234 puts 0x34 in the first word and 0x12 in the second.
    CMainUI::SetOptBit(option, word, 0, 8, value, shift);
}

// Types 26 and 31: range, kind, code, checksum and verify code by their words.
struct KindFamily {
    unsigned controlWord; // range in bits 2-3, kind in bits 4-5
    void (*setCode)(std::span<BYTE>, std::span<const BYTE>);
};

void WriteKindFamily(const KindFamily& family, std::span<BYTE> option, const CMainUI::IdentifyWrite& w) {
    // An enabled code that is not being rewritten keeps both its code and its kind bits. A range
    // of 0 also keeps the stored range.
    if (w.bEnable != 0 && w.bWriteCode != 0) {
        family.setCode(option, w.code);
        CMainUI::SetOptBit(option, family.controlWord, 4, 2, CMainUI::IdentifyKindBits(1, w.nType), 0);
    } else if (w.bEnable == 0) {
        family.setCode(option, {});
        CMainUI::SetOptBit(option, family.controlWord, 4, 2, 0, 0);
    }
    if (w.nRange != 0) {
        CMainUI::SetOptBit(option, family.controlWord, 2, 2, static_cast<WORD>(w.nRange), 0);
    }
}

} // namespace

void CMainUI::WriteIdentifyToOptFor(const _stBODYINFO& body, std::span<BYTE> option, const IdentifyWrite& w) {
    // The first family that matches wins. Type 2X and type 8 get no identification code and no
    // verify code.
    if (CBodyInfo::IsType2X(&body)) {
        if (w.nRange != 0) {
            SetOptBit(option, 3, 0, 2, static_cast<WORD>(w.nRange), 0);
        }
        SetOptBit(option, 3, 2, 1, w.bOldAlgorithm != 0 ? 1 : 0, 0);
        if (w.bWriteChecksum != 0) {
            SetLowByte(option, 1, w.wChecksum, 0);
            SetLowByte(option, 2, w.wChecksum, 8);
        }
    } else if (CBodyInfo::IsType31(&body)) {
        WriteKindFamily({56, &SetIdentifyCodeType31}, option, w);
        if (w.bWriteChecksum != 0) {
            SetOptBit(option, 57, 0, 16, w.wChecksum, 0);
        }
        if (w.bWriteVerify != 0) {
            SetOptBit(option, 58, 0, 16, w.wVerifyCode, 0);
        }
    } else if (CBodyInfo::IsType26(&body)) {
        WriteKindFamily({8, &SetIdentifyCodeType26}, option, w);
        if (w.bWriteChecksum != 0) {
            SetLowByte(option, 12, w.wChecksum, 0);
            SetLowByte(option, 13, w.wChecksum, 8);
        }
        if (w.bWriteVerify != 0) {
            SetLowByte(option, 14, w.wVerifyCode, 0);
            SetLowByte(option, 15, w.wVerifyCode, 8);
        }
    } else if (CBodyInfo::IsType8(body.byProgramIdx)) {
        if (w.bWriteChecksum != 0) {
            SetLowByte(option, 27, w.wChecksum, 0);
            SetLowByte(option, 28, w.wChecksum, 8);
        }
    } else {
        WriteIdentifyGeneral(option, w.bEnable, w.code, w.bWriteCode, w.nRange, w.bOldAlgorithm);
        if (w.bWriteChecksum != 0) {
            WriteChecksumToOpt(option, w.wChecksum);
        }
        if (w.bWriteVerify != 0) {
            WriteVerifyCodeToOpt(option, w.wVerifyCode);
        }
    }
}

int CMainUI::WriteIdentifyToOpt(int bCode, int bChecksum, int bVerify, int bRefresh, int bNoDownload) {
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        // When no IC is current, nothing is written and the call still counts as success.
        return 1;
    }
    const _stBODYINFO& body = *m_pInfo->pBody;
    const bool windowed = CallerType() == CALLER_TYPE_UI || CallerType() == CALLER_TYPE_COPYDATA;
    const bool general = !CBodyInfo::IsType2X(&body) && !CBodyInfo::IsType31(&body) &&
                         !CBodyInfo::IsType26(&body) && !CBodyInfo::IsType8(body.byProgramIdx);
    // A caller with no window writes only to the general family. Any other family keeps its option
    // words.
    if (!windowed && !general) {
        return 1;
    }
    // This catches a code longer than three bytes that reached the record without
    // TakeIdentifyCodeText. It clears the code and reports failure.
    if (m_stIdentifyCode.bEnable != 0 && m_stIdentifyCode.byLen > 3) {
        m_stIdentifyCode.bEnable = 0;
        m_stIdentifyCode.byLen = 0;
        m_stIdentifyCode.pbyBuf.clear();
        const std::string message = LoadLocalString("Error Identification Code!");
        m_pApp->MsgBox(GetSafeHwnd(), message.c_str(), "Warning", MB_OK);
        return 0;
    }
    IdentifyWrite w;
    w.bEnable = m_stIdentifyCode.bEnable;
    w.nType = m_stIdentifyCode.nType;
    // The span stops at byLen, so the trailing zero kept after the code is never written.
    w.code = std::span<const BYTE>(m_stIdentifyCode.pbyBuf)
                 .first(std::min<size_t>(m_stIdentifyCode.byLen, m_stIdentifyCode.pbyBuf.size()));
    w.bWriteCode = bCode;
    w.bWriteChecksum = bChecksum;
    w.bWriteVerify = bVerify;
    if (windowed) {
        // The first checked range button wins. No checked button means range 0, which keeps the
        // stored range in families that take one.
        w.nRange = IsDlgButtonChecked(mainui::IDC_RANGE_CODE) != 0       ? 1
                   : IsDlgButtonChecked(mainui::IDC_RANGE_CODE_OPT) != 0 ? 2
                   : IsDlgButtonChecked(mainui::IDC_RANGE_ALL) != 0      ? 3
                                                                         : 0;
        w.bOldAlgorithm = IsDlgButtonChecked(mainui::IDC_CHK_PREV104);
        // The cast keeps only the parsed number's low 16 bits.
        w.wChecksum = static_cast<WORD>(CBodyInfo::String2Data(GetDlgItemText(fileio::IDC_CHECKSUM)));
        w.wVerifyCode = static_cast<WORD>(CBodyInfo::String2Data(GetDlgItemText(fileio::IDC_VERIFY_CODE)));
    } else {
        // No window shows the numbers: they and their range are those the window would
        // show for this IC, so a chip programmed from the console reads back the same.
        const int button = mainui::ChecksumRangeButton(&body);
        // The range is the button's offset from IDC_RANGE_CODE plus one, so IDC_RANGE_CODE gives
        // 1. No button gives 0.
        w.nRange = button == 0 ? 0 : button - mainui::IDC_RANGE_CODE + 1;
        if (bChecksum != 0) {
            w.wChecksum = GetCheckSum(1, button);
        }
        if (bVerify != 0) {
            w.wVerifyCode = GetVerifyCode(1, button);
        }
    }
    WriteIdentifyToOptFor(body, m_oMemBuffer.m_pMemOption, w);
    // The display and download refresh run only for a windowed caller and not for type 8, even
    // when the words changed.
    if (bRefresh != 0 && windowed && !CBodyInfo::IsType8(body.byProgramIdx)) {
        m_pApp->m_dwSWState = 0;
        UpdateUI(1, 1, 1, 0, 1, 1, 1, 1, m_strMonitorFile);
        // The writer holds the old option words: send the changed data again.
        if (bNoDownload == 0 && m_multiUI.menuDownload) {
            m_multiUI.menuDownload();
        }
    }
    return 1;
}
