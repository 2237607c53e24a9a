// Range lists (a count byte, then 24-bit {start, end} pairs) and the 64-byte lock map
// with its word and byte indices: the one place every caller reads and writes them.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

struct _stBODYINFO;

namespace smart {

struct Range {
    DWORD start = 0;
    DWORD end = 0;
    bool operator==(const Range&) const = default;
};

// The ranges of a list, or nothing when the buffer is shorter than its count says.
std::optional<std::vector<Range>> DecodeRangeList(std::span<const BYTE> list);
// The list's bytes (6n + 1); nothing for more than 64 ranges or a value over 24 bits.
std::optional<std::vector<BYTE>> EncodeRangeList(std::span<const Range> ranges);

inline constexpr std::size_t kLockMapSize = 64;
inline constexpr std::size_t kLockWords = kLockMapSize / 2;

// True for the programming families whose lock words start at word address 32.
bool IsType31(BYTE byProgramIdx);
// The word of the lock map that holds the IC's lock word at a word address, or
// nothing when that word lies outside a map of mapLen bytes.
std::optional<std::size_t> lockWordIndex(const _stBODYINFO& body, DWORD wordAddress,
                                         std::size_t mapLen = kLockMapSize);
// The byte of the lock map that holds the low byte of that word.
std::optional<std::size_t> lockByteIndex(const _stBODYINFO& body, DWORD wordAddress,
                                         std::size_t mapLen = kLockMapSize);

} // namespace smart
