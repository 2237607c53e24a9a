// CRC-16 over byte buffers: polynomial 0x1021, most significant bit first, no
// reflection and no final exclusive-or; the caller gives the starting value, so a
// running CRC carries from one buffer to the next. From 0 it is CRC-16/XMODEM.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <cstdint>

namespace crc16 {

// One table entry: the CRC of the single byte `i` started from 0, bit by bit.
constexpr WORD _crc(BYTE i) {
    unsigned r = 0;
    unsigned b = static_cast<unsigned>(i) << 8;
    for (int bit = 0; bit < 8; ++bit) {
        r = ((r ^ b) & 0x8000u) ? (r << 1) ^ 0x1021u : r << 1;
        b <<= 1;
    }
    return static_cast<WORD>(r);
}

// The table is a compile-time constant: nothing to build, nothing to race on.
inline constexpr std::array<WORD, 256> kTable = [] {
    std::array<WORD, 256> t{};
    for (unsigned i = 0; i < 256; ++i)
        t[i] = _crc(static_cast<BYTE>(i));
    return t;
}();

} // namespace crc16

// The table-driven update; the starting value for a length of 0.
WORD CRC16(const BYTE* data, DWORD length, WORD start);

// Kept for callers that build the table before their first CRC; the table is
// constant, so this does nothing.
void InitCRCTable();

// With a non-zero build flag: returns 0 and computes nothing (the table needs no
// building). Otherwise the CRC of the buffer started from the low 16 bits of `start`.
DWORD CalculateCRC(const BYTE* data, DWORD length, DWORD start, int build);

// The CRC of the `bits` low bits of `value` (at most 64), most significant bit first,
// one bit at a time from `start`: for bit strings that do not end on a byte, as the
// ID checksums of the RFID tags need. Same polynomial as above.
WORD CRC16Bits(std::uint64_t value, unsigned bits, WORD start);
