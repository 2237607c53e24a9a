#include "tessaro/core/CRC16.h"

#include <cstring>

namespace {

// Eight tables, each the previous one advanced by a zero byte, let the update
// take eight bytes per step; they are derived from the byte table at compile time.
constexpr auto kSliced = [] {
    std::array<std::array<WORD, 256>, 8> t{};
    t[0] = crc16::kTable;
    for (unsigned k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<WORD>(crc16::kTable[t[k - 1][i] >> 8] ^ (t[k - 1][i] << 8));
    return t;
}();

inline WORD Step(WORD crc, BYTE d) {
    return static_cast<WORD>(crc16::kTable[((crc >> 8) ^ d) & 0xFF] ^ (crc << 8));
}

} // namespace

WORD CRC16(const BYTE* data, DWORD length, WORD start) {
    WORD crc = start;
    if (!data)
        return crc;
    DWORD i = 0;
    for (; i + 8 <= length; i += 8) {
        const BYTE* p = data + i;
        // Fold the running CRC into the first two bytes, then look every byte up
        // in the table that advances it by its distance from the end of the block.
        const unsigned b0 = p[0] ^ (crc >> 8);
        const unsigned b1 = p[1] ^ (crc & 0xFF);
        crc = static_cast<WORD>(kSliced[7][b0] ^ kSliced[6][b1] ^ kSliced[5][p[2]] ^ kSliced[4][p[3]] ^
                                kSliced[3][p[4]] ^ kSliced[2][p[5]] ^ kSliced[1][p[6]] ^ kSliced[0][p[7]]);
    }
    for (; i < length; ++i)
        crc = Step(crc, data[i]);
    return crc;
}

void InitCRCTable() {}

DWORD CalculateCRC(const BYTE* data, DWORD length, DWORD start, int build) {
    if (build)
        return 0;
    return CRC16(data, length, static_cast<WORD>(start & 0xFFFF));
}

WORD CRC16Bits(std::uint64_t value, unsigned bits, WORD start) {
    unsigned crc = start;
    for (unsigned i = bits < 64 ? bits : 64; i-- > 0;) {
        const unsigned bit = static_cast<unsigned>(value >> i) & 1u;
        crc = (bit != ((crc >> 15) & 1u)) ? (crc << 1) ^ 0x1021u : crc << 1;
        crc &= 0xFFFFu;
    }
    return static_cast<WORD>(crc);
}
