// Address ranges inside one image <-> ROM-ranged records that say where each range
// lies in the writer's flash and in the chip.
#include "lathom/LathomApp.h"

#include "common/ByteOrder.h"

#include <cstring>
#include <vector>

namespace lathom {

using namespace layout;
using quillon::Le24;
using quillon::PutLe24;

namespace {

// ROM types 1 and 2 count in two-byte words: ranges and data size are in words, while flash
// lengths and offsets are in bytes.
bool CountsWords(BYTE rom) {
    return rom == 1 || rom == 2;
}

} // namespace

// Maps a DDF data type byte to a ROM type. The ranged-column flag matters only for high-bit bytes
// other than 0x80, which map to 3 in that column and to 2 elsewhere.
BYTE RomTypeOf(BYTE t, bool rangedColumn) {
    if (t == 1)
        return 1;
    if (t == 0x41 || t == 0x49)
        return 4;
    if (t == 0x80)
        return 2;
    if (t & 0x80)
        return rangedColumn ? 3 : 2;
    return 3;
}

int CLathomApp::RomSlotOf(BYTE romType, bool rangedColumn) const {
    if (!m_area.HasChip(0))
        return 0;
    // Returns the first of slots 1 to 4 whose data type maps to romType, so when two slots map
    // alike the lower one wins; 0 means none.
    for (unsigned slot = 1; slot <= 4; ++slot)
        if (RomTypeOf(static_cast<BYTE>(m_area.GetDdfValue(DataTypeIndex(slot), 0)), rangedColumn) == romType)
            return static_cast<int>(slot);
    return 0;
}

BYTE CLathomApp::GetROMIndex(BYTE romType) const {
    // Uses the non-ranged mapping, so for high-bit data types it may find a different slot than
    // MakeROMRangedFormat does.
    return static_cast<BYTE>(RomSlotOf(romType, false));
}

BYTE CLathomApp::GetROMType(BYTE slot) const {
    if (slot < 1 || slot > 4 || !m_area.HasChip(0))
        return 0;
    return RomTypeOf(static_cast<BYTE>(m_area.GetDdfValue(DataTypeIndex(slot), 0)), false);
}

ULONG CLathomApp::MakeROMRangedFormat(BYTE romType, int enable, BYTE* buf, WORD bufLen) const {
    if (!enable || !buf || bufLen < 1)
        return 0;
    const int slot = RomSlotOf(romType, true);
    if (!slot)
        return 0;
    const auto s = static_cast<unsigned>(slot);
    const bool words = CountsWords(romType);
    // The DDF values after a slot's data type are, in order, data size, flash base, chip base and
    // shift.
    std::uint32_t dataSize = m_area.GetDdfValue(DataTypeIndex(s) + 1, 0);
    if (words)
        dataSize /= 2;
    const std::uint32_t flashBase = m_area.GetDdfValue(DataTypeIndex(s) + 2, 0);
    const std::uint32_t chipBase = m_area.GetDdfValue(DataTypeIndex(s) + 3, 0);
    const auto type = static_cast<std::uint8_t>(m_area.GetDdfValue(DataTypeIndex(s), 0));
    const auto shift = static_cast<std::uint8_t>(m_area.GetDdfValue(DataTypeIndex(s) + 4, 0));

    // An empty range list is replaced by one range over the whole image, e.g. 0 to 0x3FF for a
    // data size of 0x400 units.
    if (buf[0] == 0) {
        // No ranges given: the whole image.
        if (bufLen < 1 + kRangeEntrySize || dataSize == 0)
            return 0;
        buf[0] = 1;
        PutLe24(buf + 1, 0);
        PutLe24(buf + 4, dataSize - 1);
    }
    const std::size_t n = buf[0];
    // Both the range list being read and the records being written must fit in bufLen.
    if (1 + kRangeEntrySize * n > bufLen || kRomRangedRecordSize * n > bufLen)
        return 0;
    // Records are longer than ranges and replace them in place: build them apart.
    std::vector<std::uint8_t> out(bufLen, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t start = Le24(buf + 1 + kRangeEntrySize * k);
        const std::uint32_t end = Le24(buf + 4 + kRangeEntrySize * k);
        if (end < start)
            return 0;
        std::uint32_t length = end - start + 1;
        std::uint32_t flashOffset = start;
        // For word ROMs, the range 0x10 to 0x1F gives a length of 16, doubled to 32 bytes, and a
        // flash address of flashBase + 0x20, while the chip address stays chipBase + 0x10.
        if (words) {
            length *= 2;
            flashOffset *= 2;
        }
        std::uint8_t* r = out.data() + kRomRangedRecordSize * k;
        r[0] = type;
        PutLe24(r + 1, length);
        PutLe24(r + 4, flashBase + flashOffset);
        PutLe24(r + 7, chipBase + start);
        r[10] = shift;
    }
    // buf is overwritten only after every range has converted, so a range whose end lies before
    // its start leaves the caller's list as it was.
    std::memcpy(buf, out.data(), bufLen);
    return static_cast<ULONG>(kRomRangedRecordSize * n);
}

ULONG CLathomApp::ParseROMRangedFormat(BYTE count, BYTE* romType, BYTE* buf, WORD bufLen) const {
    if (!buf || count == 0 || kRomRangedRecordSize * count > bufLen || !m_area.HasChip(0))
        return 0;
    // The first record's type decides the ROM type. The chip base comes from the first slot whose
    // raw data type equals that type exactly, and is 0 when none does.
    const std::uint8_t t0 = buf[0];
    const BYTE rom = RomTypeOf(t0, true);
    if (romType)
        *romType = rom;
    std::uint32_t chipBase = 0;
    for (unsigned slot = 1; slot <= 4; ++slot) {
        if (m_area.GetDdfValue(DataTypeIndex(slot), 0) == t0) {
            chipBase = m_area.GetDdfValue(DataTypeIndex(slot) + 3, 0);
            break;
        }
    }
    std::vector<std::uint8_t> out(bufLen, 0);
    std::size_t m = 0;
    // Records are read until one of another type appears, so only the leading run of the first
    // type becomes ranges.
    for (; m < count; ++m) {
        const std::uint8_t* r = buf + kRomRangedRecordSize * m;
        if (r[0] != t0)
            break;
        std::uint32_t length = Le24(r + 1);
        if (CountsWords(rom))
            length /= 2;
        // Reverses MakeROMRangedFormat: a word record of 32 bytes at chipBase + 0x10 gives 16
        // words, start 0x10 and end 0x1F. Results wrap to 24 bits.
        const std::uint32_t start = (Le24(r + 7) - chipBase) & 0xFFFFFF;
        const std::uint32_t end = (start + length - 1) & 0xFFFFFF;
        if (1 + kRangeEntrySize * (m + 1) > bufLen)
            return 0;
        PutLe24(out.data() + 1 + kRangeEntrySize * m, start);
        PutLe24(out.data() + 4 + kRangeEntrySize * m, end);
    }
    // The range count is the number of records read, and the return value is their size in bytes.
    out[0] = static_cast<std::uint8_t>(m);
    std::memcpy(buf, out.data(), bufLen);
    return static_cast<ULONG>(kRomRangedRecordSize * m);
}

} // namespace lathom
