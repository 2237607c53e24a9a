// Partial lock: the lock bits the chip keeps, which program-area pages they lock by
// the downloaded description's lock map, and what the chip refuses there.
#include "sim/writer/core/VirtualWriter.h"

#include <algorithm>

namespace sim {

using namespace writer;

bool VirtualWriter::IsPartialLockBit(unsigned word, unsigned bit) const {
    if (!Cur().ddf)
        return false;
    return std::any_of(Cur().ddf->lockPages.begin(), Cur().ddf->lockPages.end(), [&](BYTE b) {
        const LockBit lb = LockBitOfPage(b);
        return lb.word == word && lb.bit == bit;
    });
}

// A page is locked while the lock bit the description gives it is set on the chip.
std::optional<DWORD> VirtualWriter::FirstLockedByte(BYTE area, DWORD offset, DWORD size) const {
    if (area != kAreaProgram || !Cur().ddf || size == 0)
        return std::nullopt;
    const DWORD pageBytes = kLockPageElements * RangeUnit(kAreaProgram);
    const auto& pages = Cur().ddf->lockPages;
    for (DWORD page = offset / pageBytes; page < pages.size() && page * pageBytes < offset + size; ++page) {
        const LockBit lb = LockBitOfPage(pages[page]);
        if (lb.bit < 16 && (Cur().chip.LockWord(lb.word) >> lb.bit & 1u) != 0)
            return std::max(offset, page * pageBytes);
    }
    return std::nullopt;
}

// The lock words a command adds. A bit the description's lock map gives pages to locks
// those pages; any other bit (the program or data lock) locks the whole chip.
void VirtualWriter::AddLockBits(Run& run, std::span<const BYTE> bytes, std::size_t at) {
    for (std::size_t i = 0; i < bytes.size() && at + i < kLockMapBytes; ++i) {
        On(run).lockAdd[at + i] |= bytes[i];
        for (unsigned bit = 0; bit < 8; ++bit)
            if ((bytes[i] >> bit & 1u) != 0 &&
                !IsPartialLockBit(static_cast<unsigned>((at + i) / 2), bit + 8 * ((at + i) % 2)))
                On(run).lock = true;
    }
}

void VirtualWriter::ApplyLockBits(const DieEffect& effect) {
    if (effect.unlock)
        Cur().chip.lockMap.fill(0);
    for (std::size_t i = 0; i < kLockMapBytes; ++i)
        Cur().chip.lockMap[i] |= effect.lockAdd[i];
}

} // namespace sim
