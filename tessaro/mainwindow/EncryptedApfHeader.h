// The header of an encrypted programming file as the main window keeps it
// (m_pEncryAPF's bytes): packed, little-endian, the fields in this order.
//
//   offset  size  field
//   0       1     byVersion
//   1       1     byFlag (bit 0: hide the IC name, bit 1: the data is encoded,
//                 bit 2: send the encrypted-area block)
//   2       32    byMCUName
//   34      8     byDecryptInfo
//   42      10    byReorganizationCode
//   52      1     byBurnCnt
//   53      1     byCurBurn
//   54      24 × byBurnCnt  the burn entries: dwMaxCnt (4), byWriterID (20)
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace mainui {

namespace apf {
inline constexpr size_t kVersion = 0;
inline constexpr size_t kFlag = 1;
inline constexpr size_t kMCUName = 2;
inline constexpr size_t kDecryptInfo = 34;
inline constexpr size_t kReorganizationCode = 42;
inline constexpr size_t kBurnCnt = 52;
inline constexpr size_t kCurBurn = 53;
inline constexpr size_t kBurnEntries = 54;
inline constexpr size_t kBurnEntrySize = 24; // dwMaxCnt, then the 20-byte writer ID
inline constexpr size_t kWriterIDSize = 20;
} // namespace apf

struct BurnEntry {
    DWORD dwMaxCnt = 0;
    std::array<BYTE, apf::kWriterIDSize> byWriterID{};
};

struct EncryptedApfHeader {
    BYTE byVersion = 0;
    BYTE byFlag = 0;
    std::array<BYTE, 32> byMCUName{};
    std::array<BYTE, 8> byDecryptInfo{};
    std::array<BYTE, 10> byReorganizationCode{};
    BYTE byBurnCnt = 0;
    BYTE byCurBurn = 0;
    std::vector<BurnEntry> pstBurn; // byBurnCnt entries
};

// The header in `bytes`; nothing when the bytes end before the fixed fields or
// before the burn entries that byBurnCnt announces.
std::optional<EncryptedApfHeader> ParseEncryptedApfHeader(std::span<const BYTE> bytes);

} // namespace mainui
