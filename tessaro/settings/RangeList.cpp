/*
 * Reads and writes the byte form of range lists and finds lock words inside the lock map. A range
 * list is a count byte followed by one kRangeEntrySize entry per range, each holding a
 * little-endian 24-bit start and then an end. For IsType31 bodies, lock words begin at word
 * address kLockWords. Subtracting that base makes map word 0 hold the first lock word in either
 * family.
 */
#include "tessaro/settings/RangeList.h"

#include "common/ByteOrder.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "writer/protocol/AutoCommand.h"

namespace smart {

using writer::autocmd::kMaxRanges;
using writer::autocmd::kRangeEntrySize;

std::optional<std::vector<Range>> DecodeRangeList(std::span<const BYTE> list) {
    // An empty buffer is an empty list, not a failure. The count is not capped here, and bytes
    // past the last entry are ignored.
    if (list.empty())
        return std::vector<Range>{};
    const std::size_t n = list[0];
    if (list.size() < 1 + kRangeEntrySize * n)
        return std::nullopt;
    std::vector<Range> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        const BYTE* p = list.data() + 1 + kRangeEntrySize * k;
        out[k] = {quillon::Le24(p), quillon::Le24(p + 3)};
    }
    return out;
}

std::optional<std::vector<BYTE>> EncodeRangeList(std::span<const Range> ranges) {
    // Refused when there are more than kMaxRanges ranges or any value exceeds 24 bits.
    if (ranges.size() > kMaxRanges)
        return std::nullopt;
    std::vector<BYTE> out(1 + kRangeEntrySize * ranges.size());
    out[0] = static_cast<BYTE>(ranges.size());
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        if (ranges[k].start > 0xFFFFFF || ranges[k].end > 0xFFFFFF)
            return std::nullopt;
        quillon::PutLe24(&out[1 + kRangeEntrySize * k], ranges[k].start);
        quillon::PutLe24(&out[4 + kRangeEntrySize * k], ranges[k].end);
    }
    return out;
}

bool IsType31(BYTE byProgramIdx) {
    return byProgramIdx == 19 || byProgramIdx == 20;
}

// For an IsType31 body, word address 35 gives map word 3 (bytes 6 and 7), while 31 gives nothing.
// Both bytes must fit within mapLen.
std::optional<std::size_t> lockWordIndex(const _stBODYINFO& body, DWORD wordAddress, std::size_t mapLen) {
    const DWORD base = IsType31(body.byProgramIdx) ? kLockWords : 0;
    if (wordAddress < base)
        return std::nullopt;
    const std::size_t word = wordAddress - base;
    if (word >= kLockWords || 2 * word + 2 > mapLen)
        return std::nullopt;
    return word;
}

// The low byte sits at the even index because map words are little-endian.
std::optional<std::size_t> lockByteIndex(const _stBODYINFO& body, DWORD wordAddress, std::size_t mapLen) {
    const auto word = lockWordIndex(body, wordAddress, mapLen);
    if (!word)
        return std::nullopt;
    return 2 * *word;
}

} // namespace smart
