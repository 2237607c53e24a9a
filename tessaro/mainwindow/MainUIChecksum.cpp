// The checksum (a 16-bit byte sum) and the verify code (a CRC-16 over the same
// bytes) of the loaded image, and the file-information block that carries both to
// the writer.
#include "common/ByteSum.h"
#include "platform/nocase.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/CRC16.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/settings/PackageChoice.h"
#include "writer/brisalt/Brisalt.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <thread>
#include <utility>
#include <vector>

using namespace fileio;

namespace {

// Partial-lock pages are 256 words.
constexpr DWORD kPageWords = 256;
// Option words 16 to 30 hold the IC's identification values.
constexpr DWORD kIdentifyFirstByte = 32;
constexpr DWORD kIdentifyBytes = 30;
constexpr DWORD kMinOptionCopy = 64;

// The option bytes in which an IC family keeps the checksum and verify code
// themselves (byte offsets into the option area). They are never counted: counted,
// the numbers written there would change the numbers, and the chip would carry
// others than the window shows. The other ICs keep theirs among the identification
// words, which are left out whole.
struct NumberPlaces {
    bool (*family)(const _stBODYINFO& ic);
    std::array<DWORD, 4> bytes;
    std::size_t count;
};
constexpr NumberPlaces kNumberPlaces[] = {
    {[](const _stBODYINFO& ic) { return CBodyInfo::IsType2X(&ic); }, {2 * 1, 2 * 2}, 2},
    {[](const _stBODYINFO& ic) { return CBodyInfo::IsType31(&ic); },
     {2 * 57, 2 * 57 + 1, 2 * 58, 2 * 58 + 1},
     4},
    {[](const _stBODYINFO& ic) { return CBodyInfo::IsType26(&ic); }, {2 * 12, 2 * 13, 2 * 14, 2 * 15}, 4},
    {[](const _stBODYINFO& ic) { return CBodyInfo::IsType8(ic.byProgramIdx); }, {2 * 27, 2 * 28}, 2},
};

WORD OptionWord(const _FILE_BUF& fb, DWORD word) {
    if (fb.pBufOfOpt == nullptr || 2 * word + 1 >= fb.nSizeOfOpt) {
        return 0;
    }
    return Le16(fb.pBufOfOpt + 2 * word);
}

// The code area as the chip holds it, read where it lies: an image of many MiB
// is neither copied nor allocated again for each number shown. The bootloader
// image, when it is shown, stands in front of the program, whose last bytes it
// pushes out; the pages of a set partial lock read back as zeros.
class CodeView {
public:
    CodeView(const CMainUI& ui, int adjust, int bootloader) {
        const _FILE_BUF& fb = ui.m_pInfo->FileBuf;
        m_size = fb.nSizeOfCod;
        const DWORD caller = ui.m_pInfo->dwCallerType;
        DWORD front = 0;
        if ((caller == CALLER_TYPE_UI || caller == CALLER_TYPE_COPYDATA) && bootloader &&
            ui.IsDlgButtonChecked(mainui::IDC_CHK_BOOTLOADER)) {
            front = std::min<DWORD>(static_cast<DWORD>(ui.m_pbyTmpBLBuffer.size()), m_size);
        }
        m_front = std::span<const BYTE>(ui.m_pbyTmpBLBuffer.data(), front);
        m_program = std::span<const BYTE>(fb.pBufOfCod, m_size - front);
        const _stBODYINFO* ic = ui.m_pInfo->pBody;
        if (adjust && ic != nullptr && ic->pPartialLockAry != nullptr && ic->pPartialLockAry->pPartialLock) {
            CollectLockedPages(fb, *ic->pPartialLockAry);
        }
    }

    DWORD Sum() const {
        DWORD sum = 0;
        ForEach([&sum](std::span<const BYTE> bytes) { sum += bytesum::Sum(bytes); }, [](std::uint64_t) {});
        return sum;
    }

    DWORD Crc(DWORD start) const {
        DWORD crc = start;
        ForEach(
            [&crc](std::span<const BYTE> bytes) {
                crc = CalculateCRC(bytes.data(), static_cast<DWORD>(bytes.size()), crc, 0);
            },
            [&crc](std::uint64_t zeros) {
                for (std::uint64_t left = zeros; left != 0;) {
                    const auto n = static_cast<DWORD>(std::min<std::uint64_t>(left, kZeros.size()));
                    crc = CalculateCRC(kZeros.data(), n, crc, 0);
                    left -= n;
                }
            });
        return crc;
    }

private:
    static constexpr std::array<BYTE, 4096> kZeros{};

    // The locked pages as ordered, disjoint byte ranges inside the area.
    void CollectLockedPages(const _FILE_BUF& fb, const _stPARTIALLOCKARY& locks) {
        for (DWORD i = 0; i < locks.dwCount; ++i) {
            const _stPARTIALLOCK& e = locks.pPartialLock[i];
            const unsigned bit = e.byBit & 31u;
            if (bit >= 16 || (OptionWord(fb, e.byAddrOffset) & (1u << bit)) == 0 ||
                e.dwFirstPage > e.dwLastPage) {
                continue;
            }
            const std::uint64_t from = 2ull * kPageWords * e.dwFirstPage;
            const std::uint64_t to =
                std::min<std::uint64_t>(2ull * kPageWords * (e.dwLastPage + 1ull), m_size);
            if (from < to) {
                m_zeroed.emplace_back(from, to);
            }
        }
        std::sort(m_zeroed.begin(), m_zeroed.end());
        std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
        for (const auto& range : m_zeroed) {
            if (!merged.empty() && range.first <= merged.back().second) {
                merged.back().second = std::max(merged.back().second, range.second);
            } else {
                merged.push_back(range);
            }
        }
        m_zeroed = std::move(merged);
    }

    // Hands the area in order: bytes as spans, locked runs as their lengths.
    template <class Bytes, class Zeros> void ForEach(Bytes&& bytes, Zeros&& zeros) const {
        std::uint64_t at = 0;
        for (const auto& [from, to] : m_zeroed) {
            Stored(at, from, bytes);
            zeros(to - from);
            at = to;
        }
        Stored(at, m_size, bytes);
    }

    // The stored bytes from `from` to `to`, split where the bootloader ends.
    template <class Bytes> void Stored(std::uint64_t from, std::uint64_t to, Bytes& bytes) const {
        const std::uint64_t split = m_front.size();
        if (from < split) {
            const std::uint64_t end = std::min(to, split);
            bytes(m_front.subspan(from, end - from));
            from = end;
        }
        if (from < to) {
            bytes(m_program.subspan(from - split, to - from));
        }
    }

    DWORD m_size = 0;
    std::span<const BYTE> m_front;
    std::span<const BYTE> m_program;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_zeroed;
};

// The option area as the writer counts it: at least 64 bytes, the ignored bits
// cleared, and the identification words left out unless the IC keeps them.
std::vector<BYTE> AdjustedOptions(const CMainUI& ui, int adjust) {
    const _FILE_BUF& fb = ui.m_pInfo->FileBuf;
    std::vector<BYTE> copy(std::max<DWORD>(kMinOptionCopy, DWORD{fb.nSizeOfOpt}), 0);
    std::copy_n(fb.pBufOfOpt, fb.nSizeOfOpt, copy.begin());
    const _stBODYINFO* ic = ui.m_pInfo->pBody;
    if (adjust && ic != nullptr && ic->pIgnoreAry != nullptr && ic->pIgnoreAry->pIgnore != nullptr) {
        for (DWORD i = 0; i < ic->pIgnoreAry->dwCount; ++i) {
            const _stIGNORE& e = ic->pIgnoreAry->pIgnore[i];
            const DWORD at = 2u * e.wOffset;
            if (at + 1 < copy.size()) {
                copy[at] &= static_cast<BYTE>(~e.wMask);
                copy[at + 1] &= static_cast<BYTE>(~e.wMask >> 8);
            }
        }
    }
    const bool keepsIdentify =
        ic != nullptr && (CBodyInfo::IsType2X(ic) || CBodyInfo::IsType8(ic->byProgramIdx));
    if (!keepsIdentify) {
        std::fill_n(copy.begin() + kIdentifyFirstByte, kIdentifyBytes, BYTE{0});
    }
    // In the order the families are told apart when the option words are written.
    if (ic != nullptr) {
        const auto places = std::find_if(std::begin(kNumberPlaces), std::end(kNumberPlaces),
                                         [ic](const NumberPlaces& p) { return p.family(*ic); });
        if (places != std::end(kNumberPlaces)) {
            for (std::size_t i = 0; i < places->count; ++i) {
                if (places->bytes[i] < copy.size()) {
                    copy[places->bytes[i]] = 0;
                }
            }
        }
    }
    return copy;
}

} // namespace

DWORD CMainUI::CalCheckSum(int bAdd, const BYTE* data, DWORD length) {
    if (data == nullptr) {
        return 0;
    }
    return bytesum::CheckSum(bAdd != 0, std::span<const BYTE>(data, length));
}

DWORD CMainUI::CalPROMCheckSum(int bAdjust, DWORD& crc, int bBootloader) {
    if (m_pInfo == nullptr || m_pInfo->FileBuf.pBufOfCod == nullptr) {
        return 0;
    }
    const CodeView code(*this, bAdjust, bBootloader);
    crc = code.Crc(crc);
    return code.Sum();
}

DWORD CMainUI::CalOptROMCheckSum(int bAdjust, DWORD& crc) {
    if (m_pInfo == nullptr || m_pInfo->FileBuf.pBufOfOpt == nullptr) {
        return 0;
    }
    const std::vector<BYTE> copy = AdjustedOptions(*this, bAdjust);
    crc = CalculateCRC(copy.data(), static_cast<DWORD>(copy.size()), crc, 0);
    return bytesum::Sum(copy);
}

bool CMainUI::ChecksumRangeAndAdjust(int bBootloader, int& range, int& adjust) {
    adjust = 1;
    const DWORD caller = CallerType();
    if ((caller == CALLER_TYPE_UI || caller == CALLER_TYPE_COPYDATA) && bBootloader) {
        for (const int button : {RANGE_CODE, RANGE_CODE_OPTION, RANGE_ALL}) {
            if (IsDlgButtonChecked(button)) {
                range = button;
            }
        }
        adjust = IsDlgButtonChecked(mainui::IDC_CHK_PREV104) ? 0 : 1;
    }
    return range >= RANGE_CODE && range <= RANGE_ALL;
}

WORD CMainUI::GetCheckSum(int bBootloader, int range) {
    if (m_pInfo == nullptr) {
        return 0;
    }
    int adjust = 1;
    if (!ChecksumRangeAndAdjust(bBootloader, range, adjust)) {
        return 0;
    }
    // Only the sum is shown here: the CRC over the same bytes is the verify code's.
    const _FILE_BUF& fb = m_pInfo->FileBuf;
    DWORD sum = 0;
    if (fb.pBufOfCod != nullptr) {
        sum += CodeView(*this, adjust, bBootloader).Sum() & 0xFFFF;
    }
    if (range != RANGE_CODE && fb.pBufOfOpt != nullptr) {
        sum += bytesum::Sum(AdjustedOptions(*this, adjust));
    }
    if (range == RANGE_ALL) {
        if (fb.pBufOfDat != nullptr && fb.nSizeOfDat != 0) {
            sum += CalCheckSum(1, fb.pBufOfDat, fb.nSizeOfDat);
        } else if (fb.pBufOfVoc != nullptr) {
            sum += CalCheckSum(1, fb.pBufOfVoc, fb.nSizeOfVoc);
        }
    }
    return static_cast<WORD>(sum);
}

WORD CMainUI::GetVerifyCode(int bBootloader, int range) {
    if (m_pInfo == nullptr) {
        return 0;
    }
    int adjust = 1;
    if (!ChecksumRangeAndAdjust(bBootloader, range, adjust)) {
        return 0;
    }
    InitCRCTable();
    const _FILE_BUF& fb = m_pInfo->FileBuf;
    DWORD crc = 0;
    if (fb.pBufOfCod != nullptr) {
        crc = CodeView(*this, adjust, bBootloader).Crc(crc);
    }
    if (range != RANGE_CODE && fb.pBufOfOpt != nullptr) {
        const std::vector<BYTE> options = AdjustedOptions(*this, adjust);
        crc = CalculateCRC(options.data(), static_cast<DWORD>(options.size()), crc, 0);
    }
    if (range != RANGE_ALL) {
        return static_cast<WORD>(crc);
    }
    const BYTE* area = nullptr;
    DWORD length = 0;
    if (fb.pBufOfDat != nullptr && fb.nSizeOfDat != 0) {
        area = fb.pBufOfDat;
        length = fb.nSizeOfDat;
    } else if (fb.pBufOfVoc != nullptr) {
        area = fb.pBufOfVoc;
        length = fb.nSizeOfVoc;
    }
    if (area == nullptr) {
        return static_cast<WORD>(crc);
    }
    // The last area's CRC plus the running CRC before it, as the writer computes it.
    const DWORD after = CalculateCRC(area, length, crc, 0);
    return static_cast<WORD>(after + crc);
}

void CMainUI::FileCheckSumSel(int bRefresh, int bDownload) {
    char text[16];
    std::snprintf(text, sizeof text, "%04XH", static_cast<unsigned>(GetCheckSum(1, RANGE_ALL)));
    SetDlgItemText(IDC_CHECKSUM, text);
    const _stBODYINFO* ic = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (ic == nullptr || !platform::EqualNoCase(ic->szBody, "VOICE")) {
        std::snprintf(text, sizeof text, "%04XH", static_cast<unsigned>(GetVerifyCode(1, RANGE_ALL)));
        SetDlgItemText(IDC_VERIFY_CODE, text);
        EnableDlgItem(IDC_VERIFY_CODE, true);
    } else {
        EnableDlgItem(IDC_VERIFY_CODE, false);
        SetDlgItemText(IDC_VERIFY_CODE, "");
    }
    if (m_pApp->m_stHideParam.m_nWriteIdentify) {
        // The chip keeps the numbers and their range, for a later read of a locked chip.
        WriteIdentifyToOpt(0, 1, 1, 0, 0);
    }
    if (bRefresh) {
        m_pApp->m_dwSWState = 0;
    }
    UpdateUI(bRefresh ? 1 : 0, 1, 0, 0, 0, 0, 0, 0, "");
    // The writer holds the old numbers: an idle writer gets the changed data again.
    if (bDownload && !m_pApp->m_bSecurityMode && FunOperate != nullptr) {
        DownloadIfWriterIdle();
    }
}

void CMainUI::DownloadIfWriterIdle() {
    if (m_hWnd == nullptr || std::this_thread::get_id() != m_uiThread) {
        if (FunOperate(FUN_GET_WRITER_STATUS, 0, 0, 0, 0, 0) == 0) {
            OnMenuDownload();
        }
        return;
    }
    // The question is an exchange: it runs on the operation worker with the poll
    // stopped, and never beside an operation. The download it calls for is the
    // window's own, started from the window's thread as a click starts it.
    tessaro::StartWindowWorker(m_bProgCmdToken, m_opThread, m_bOpAlive, [this] {
        MyKillTimer();
        const bool idle = FunOperate(FUN_GET_WRITER_STATUS, 0, 0, 0, 0, 0) == 0;
        MySetTimer();
        FinishOperation();
        if (idle) {
            platform::PostToWindowThread(m_hWnd, [this] {
                if (!m_bEnding) {
                    OnMenuDownload();
                }
            });
        }
    });
}

void CMainUI::SettleImageChecksum() {
    // Taken after the last change of the new IC's option words (the 3 V bit), so that
    // the writer gets the numbers the window shows. The window's range and numbers
    // still belong to the previous file: they become this IC's first, and the option
    // words take them from there.
    if (CallerType() == CALLER_TYPE_UI || CallerType() == CALLER_TYPE_COPYDATA) {
        UpdateChkSum();
    }
    WriteIdentifyToOpt(0, 1, 1, 1, 1);
}

void CMainUI::OnCheckBootloader() {
    if (!m_bInActivate) {
        FileCheckSumSel(0, 1);
    }
}

void CMainUI::OnFileCheckSumSel(int buttonId) {
    if (!m_bInActivate && IsDlgButtonChecked(buttonId)) {
        FileCheckSumSel(buttonId, 1);
    }
}

void CMainUI::OnChkPrev104Algorithm() {
    FileCheckSumSel(0, 1);
}

void CMainUI::MakeFileInfo(DWORD value) {
    if (m_pInfo == nullptr) {
        return;
    }
    std::array<BYTE, FILE_INFO_LEN> b{};
    const auto putSum = [&b](DWORD offset) {
        PutLe16(&b[offset], static_cast<WORD>(CalCheckSum(0, b.data(), offset)));
    };
    const auto putText = [&b](DWORD offset, const std::string& text, std::size_t most) {
        std::memcpy(&b[offset], text.data(), std::min(text.size(), most));
    };
    const std::string& fileName = m_pApp->m_strFileName;
    const std::string title = FileTitle(fileName);
    const _stBODYINFO* ic = m_pInfo->pBody;

    if (m_byLcmValue & 1) {
        int kind = GetFileTypeFromName(fileName);
        if (title.size() > 15 && (kind == FILE_TYPE_OTP || kind == FILE_TYPE_MTP)) {
            kind = 8;
        }
        b[0] = static_cast<BYTE>(kind);
        putText(1, title, 15);
    } else {
        b[0] = 7;
        putText(1, m_strProductName, 15);
    }
    PutLe16(&b[16], ic != nullptr ? static_cast<WORD>(ic->nOID) : WORD{0});
    WORD checksum = GetCheckSum(static_cast<int>(value), RANGE_ALL);
    const DWORD caller = CallerType();
    if ((caller == CALLER_TYPE_UI || caller == CALLER_TYPE_COPYDATA) && value != 0 &&
        m_pApp->m_stHideParam.m_OptSwitch) {
        checksum = static_cast<WORD>(std::strtoul(GetDlgItemText(IDC_CHECKSUM).c_str(), nullptr, 16));
    }
    PutLe16(&b[18], checksum);
    const DWORD stamp = GetTimeStamp();
    b[20] = static_cast<BYTE>(stamp);
    b[21] = static_cast<BYTE>(stamp >> 8);
    b[22] = static_cast<BYTE>(stamp >> 16);
    b[23] = m_byLockUpload;
    putSum(24);
    PutLe16(&b[27], m_oMemBuffer.m_wCFGVer);
    b[29] = static_cast<BYTE>(m_oMemBuffer.m_bHasEEData);
    b[30] = static_cast<BYTE>(m_oMemBuffer.m_dwChipInfoLen);
    const int speed = m_pApp->m_nCurSpeedIdx < 0 ? 0 : m_pApp->m_nCurSpeedIdx;
    b[31] = static_cast<BYTE>((m_bDIP != 0 ? 1 : 0) | (speed << 1));
    const std::size_t chipInfo =
        std::min<std::size_t>({m_oMemBuffer.m_pbyChipInfoBuf.size(), m_oMemBuffer.m_dwChipInfoLen, 40});
    std::copy_n(m_oMemBuffer.m_pbyChipInfoBuf.begin(), chipInfo, b.begin() + 32);
    if (ic != nullptr && ic->bEnableLDO && m_pBodyInfo != nullptr) {
        b[72] = m_pBodyInfo->GetAnVal(CSelectPackDlg::s_strPackage);
    }
    PutLe16(&b[80], GetVerifyCode(static_cast<int>(value), RANGE_ALL));
    PutLe32(&b[82], m_byFileCode);
    std::memcpy(&b[86], m_byPassword, sizeof m_byPassword);
    PutLe32(&b[92], static_cast<DWORD>(std::time(nullptr)));
    putSum(96);
    b[98] = m_byLcmValue;
    putSum(99);
    putText(101, "332", 3);
    putText(104, DriverField(m_pApp->m_strDriverPathName), 12);
    putSum(116);
    putText(118, title, 30);
    putSum(148);

    mainui::FreeRecordBuffer(m_pInfo->pbyFileInfo);
    BYTE* block = mainui::NewRecordBuffer(FILE_INFO_LEN);
    std::copy(b.begin(), b.end(), block);
    m_pInfo->pbyFileInfo = block;
    m_pInfo->dwFileInfoLen = FILE_INFO_LEN;
}
