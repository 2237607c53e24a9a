/*
 * Builds trim records for the area's trim entries whose option-word test matches the caller's
 * option words, and tells whether the first entry of a trim kind applies. GetTrimData walks the
 * entries in order and appends each matching one through a RecordWriter into a fixed buffer of
 * kTrimBufferSize bytes, so a set of records that does not fit fails as a whole. Addresses in each
 * record are offset by the option chip address setting. Any failure, including an entry whose word
 * index lies beyond the caller's words, gives false and an empty output.
 */
#include "lathom/TrimRecords.h"

#include "common/ByteOrder.h"

#include "lathom/AreaInfo.h"
#include "lathom/TextUtil.h"
#include "writer/protocol/AreaLayout.h"

#include <array>

namespace lathom {

using namespace layout;

namespace {

constexpr std::size_t kAddressCount = 4;
constexpr std::size_t kMaxRecordLength = 0xFF; // the length byte must hold it whole

bool WordInRange(const std::uint16_t* words, std::uint32_t byteCount, std::uint32_t index) {
    // index counts 16-bit words and byteCount counts bytes, so index 3 needs a byteCount of at
    // least 8; the 64-bit product cannot overflow.
    return words != nullptr && 2ull * index < byteCount;
}

bool Matches(const TrimEntry& e, const std::uint16_t* words) {
    return (words[e.wordIndex] & e.mask) == e.value;
}

class RecordWriter {
public:
    explicit RecordWriter(std::array<std::uint8_t, kTrimBufferSize>& buf) : m_buf(buf) {}

    // A write that would run past the buffer is refused and leaves the position unchanged.
    bool Put(std::uint32_t value, std::size_t width) {
        if (m_pos + width > m_buf.size())
            return false;
        quillon::PutLeN(&m_buf[m_pos], width, value);
        m_pos += width;
        return true;
    }
    std::size_t Pos() const { return m_pos; }
    std::uint8_t& At(std::size_t i) { return m_buf[i]; }

private:
    std::array<std::uint8_t, kTrimBufferSize>& m_buf;
    std::size_t m_pos = 0;
};

bool AppendRecord(const TrimEntry& e, std::uint32_t base, RecordWriter& w) {
    const std::size_t start = w.Pos();
    // The second byte holds the place of the record length, which is filled in once the record is
    // complete.
    if (!w.Put(e.kind, 1) || !w.Put(0, 1))
        return false;

    // A list of blanks ("{ }" in the description) holds nothing; read as one empty
    // token it would fail as a pair without "." or add a byte 0 to the record.
    std::string list = Trim(e.addresses);
    std::size_t addresses = 0;
    while (!list.empty()) {
        if (!w.Put(String2Data(GetToken(list, ",")) + base, 3))
            return false;
        ++addresses;
    }
    // Exactly four addresses are required, each written in 3 bytes after base is added.
    if (addresses != kAddressCount)
        return false;

    list = Trim(e.pairs);
    while (!list.empty()) {
        std::string pair = GetToken(list, ",");
        // Each pair is "address.value": 3 bytes of address plus base, then 2 bytes of value.
        if (pair.find('.') == std::string::npos)
            return false;
        const std::uint32_t address = String2Data(GetToken(pair, "."));
        if (!w.Put(address + base, 3) || !w.Put(String2Data(pair), 2))
            return false;
    }

    list = Trim(e.bytes);
    while (!list.empty())
        if (!w.Put(String2Data(GetToken(list, ",")), 1))
            return false;

    // The length counts the whole record, including the 2-byte checksum: kind, length, four
    // addresses, one pair and no bytes give 1 + 1 + 12 + 5 + 2 = 21.
    const std::size_t length = w.Pos() - start + 2;
    if (length > kMaxRecordLength || !w.Put(0, 2))
        return false;
    w.At(start + 1) = static_cast<std::uint8_t>(length);
    // The checksum adds up every record byte before it, the length byte included, and is stored in
    // 2 bytes.
    std::uint32_t sum = 0;
    for (std::size_t i = start; i < start + length - 2; ++i)
        sum += w.At(i);
    quillon::PutLe16(&w.At(start + length - 2), sum);
    return true;
}

} // namespace

bool GetTrimData(const CAreaInfo& area, const std::uint16_t* optionWords, std::uint32_t byteCount,
                 std::vector<std::uint8_t>& out) {
    out.clear();
    const std::uint32_t base = area.GetSetting(kSetOptionChipAddr, 0);
    std::array<std::uint8_t, kTrimBufferSize> buf{};
    RecordWriter writer(buf);
    for (const TrimEntry& e : area.Trims()) {
        // The range check comes before the match, so an out-of-range word index fails the call
        // even for an entry that would not have matched.
        if (!WordInRange(optionWords, byteCount, e.wordIndex))
            return false;
        if (!Matches(e, optionWords))
            continue;
        if (!AppendRecord(e, base, writer))
            return false;
    }
    // Only the bytes written are copied out; a failure above returns with out still cleared.
    out.assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(writer.Pos()));
    return true;
}

bool NeedtoTrim(const CAreaInfo& area, int trimKind, const std::uint16_t* optionWords,
                std::uint32_t byteCount, int& needed) {
    // needed stays 0 when no entry has the kind. Only the first entry of the kind decides; later
    // ones are never looked at.
    needed = 0;
    const auto kind = static_cast<std::uint8_t>(trimKind);
    for (const TrimEntry& e : area.Trims()) {
        if (e.kind != kind)
            continue;
        if (!WordInRange(optionWords, byteCount, e.wordIndex))
            return false;
        needed = Matches(e, optionWords) ? 1 : 0;
        return true;
    }
    return true;
}

} // namespace lathom
