// Reading the header of an encrypted programming file, never past its bytes.
#include "tessaro/mainwindow/EncryptedApfHeader.h"

#include <algorithm>

namespace mainui {

std::optional<EncryptedApfHeader> ParseEncryptedApfHeader(std::span<const BYTE> bytes) {
    // The fixed fields end at offset 54, so a span shorter than that cannot hold them, and once
    // this passes every fixed-field read below stays in range.
    if (bytes.size() < apf::kBurnEntries) {
        return std::nullopt;
    }
    EncryptedApfHeader h;
    h.byVersion = bytes[apf::kVersion];
    h.byFlag = bytes[apf::kFlag];
    // take copies exactly field.size() bytes from offset, so each array's own length sets how much
    // is read; byMCUName, for one, takes bytes 2 to 33.
    const auto take = [&](size_t offset, auto& field) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), field.size(), field.begin());
    };
    take(apf::kMCUName, h.byMCUName);
    take(apf::kDecryptInfo, h.byDecryptInfo);
    take(apf::kReorganizationCode, h.byReorganizationCode);
    h.byBurnCnt = bytes[apf::kBurnCnt];
    h.byCurBurn = bytes[apf::kCurBurn];
    // The count is widened to size_t before multiplying; with byBurnCnt 3 the span must hold 54 +
    // 72 = 126 bytes.
    if (bytes.size() < apf::kBurnEntries + size_t{h.byBurnCnt} * apf::kBurnEntrySize) {
        return std::nullopt; // fewer entries than the count announces
    }
    for (size_t i = 0; i < h.byBurnCnt; ++i) {
        const size_t at = apf::kBurnEntries + i * apf::kBurnEntrySize;
        BurnEntry entry;
        // dwMaxCnt is assembled little-endian, lowest byte first: bytes 01 02 00 00 give 0x0201,
        // which is 513.
        entry.dwMaxCnt = static_cast<DWORD>(bytes[at]) | static_cast<DWORD>(bytes[at + 1]) << 8 |
                         static_cast<DWORD>(bytes[at + 2]) << 16 | static_cast<DWORD>(bytes[at + 3]) << 24;
        take(at + 4, entry.byWriterID);
        h.pstBurn.push_back(entry);
    }
    return h;
}

} // namespace mainui
