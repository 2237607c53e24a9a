/*
 * Bodies of the three legacy slots that need more than one export call: a RAM read that reads the
 * latching address first, the trace pointer and count taken from one system-space block, and
 * break-point setup sent either as an FTDI packet or through the break control registers.
 */
#include "caddis/machine/CEmulator.h"

#include "caddis/legacy/Primitives.h"

#include <algorithm>
#include <array>
#include <vector>

namespace caddis::machine {

namespace {

// Reading these data addresses latches the one below them first: the emulator
// expects the pair read in order, so the lower one is read and dropped.
constexpr int kLatchedPairs[][2] = {{13, 12}, {16, 15}};
constexpr int kBreakPoints = 4;
constexpr int kBreakBlock = 10;

} // namespace

int LegacyReadRam(int address) {
    for (const auto& pair : kLatchedPairs)
        if (address == pair[0])
            ::READ_RAM(pair[1]);
    return ::READ_RAM(address);
}

int LegacyTracePointerAndCount(WORD* count, WORD* pointer) {
    std::array<BYTE, kTraceInfoBytes> b{};
    const int result = ::_hreadary(kSystemSpace, kTraceInfoAddress, b.data(), kTraceInfoBytes, 1);
    // Both values are little-endian: bytes 0-1 hold the pointer and bytes 8-9 the count, so
    // b[8]=0x34 with b[9]=0x12 gives a count of 0x1234.
    if (pointer)
        *pointer = static_cast<WORD>(b[0] | b[1] << 8);
    if (count)
        *count = static_cast<WORD>(b[8] | b[9] << 8);
    return result;
}

int LegacySetBreakPoint(int index, int enable, int mode, const BYTE* data10) {
    // On the FTDI cable, one kSetBreak packet carries the enable byte followed by the 10-byte
    // block, with mode in the high byte of the word and index in the low byte; index 2 with mode 1
    // gives 0x0102.
    if (legacy::OnFtdi()) {
        std::vector<BYTE> data(1 + kBreakBlock, 0);
        data[0] = static_cast<BYTE>(enable);
        if (data10)
            std::copy(data10, data10 + kBreakBlock, data.begin() + 1);
        return legacy::FtdiSend(legacy::Packet(emulator::cmd::kSetBreak,
                                               static_cast<WORD>((mode & 0xFF) << 8 | (index & 0xFF)), data));
    }
    // Each break point owns two mode bits in brc and one enable bit in brs, so index 1 with mode 3
    // sets brc bits 2-3; any other index skips these registers.
    if (index >= 0 && index < kBreakPoints) {
        const int brc = ::Read_brc();
        ::Write_brc((brc & ~(3 << 2 * index)) | (mode & 3) << 2 * index);
        const int brs = ::Read_brs();
        ::Write_brs(enable ? brs | 1 << index : brs & ~(1 << index));
    }
    return ::Write_break_register(index, data10);
}

} // namespace caddis::machine
