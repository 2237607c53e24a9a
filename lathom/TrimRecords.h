// Trim records: extra writes whose condition is a bit pattern of one option word of
// the image the user programs. Each entry whose condition holds becomes one record
// (kind, length, four addresses, address/value pairs, bytes, check sum) in a chain
// that the writer walks by the length byte.
#pragma once

#include <cstdint>
#include <vector>

namespace lathom {

class CAreaInfo;

// Appends the records of every matching trim entry to `out` (cleared first). False,
// with `out` empty, when an entry's word lies beyond byteCount, a list is malformed
// (not exactly four addresses, a pair without "."), a record would pass 255 bytes
// (its length byte could not say so) or the chain would pass 1024 bytes.
bool GetTrimData(const CAreaInfo& area, const std::uint16_t* optionWords, std::uint32_t byteCount,
                 std::vector<std::uint8_t>& out);

// Whether the first entry of the given kind (low byte) applies to the option words.
// needed is 0 and the result true when no entry has that kind; false when the entry's
// word lies beyond byteCount.
bool NeedtoTrim(const CAreaInfo& area, int trimKind, const std::uint16_t* optionWords,
                std::uint32_t byteCount, int& needed);

} // namespace lathom
