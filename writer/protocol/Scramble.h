// The page scrambler of protected ICs' code and option areas: the 16-bit XOR
// mask chosen by the IC's PROM-width code and the page size chosen by its
// address shift. The host scrambles with these values and the writer (and its
// simulator) undoes the scrambling with the same ones, so they live here once.
#pragma once

#include "platform/wintypes.h"

#include <array>

namespace writer {

struct ScrambleMask {
    BYTE byPROMWidth; // the IC's PROM-width code
    WORD wMask;       // XOR applied to every word of a non-empty page
};

// One row per PROM width that is scrambled with a mask; any other width only
// has its code added to each word.
inline constexpr std::array<ScrambleMask, 3> kScrambleMasks{{
    {.byPROMWidth = 14, .wMask = 0x2A5C},
    {.byPROMWidth = 15, .wMask = 0x53A6},
    {.byPROMWidth = 16, .wMask = 0xA5C3},
}};

// The XOR mask of a PROM-width code; 0 (no XOR) for codes without a row.
constexpr WORD ScrambleMaskOf(BYTE promWidth) {
    for (const ScrambleMask& row : kScrambleMasks) {
        if (row.byPROMWidth == promWidth) {
            return row.wMask;
        }
    }
    return 0;
}

// The scrambler's page size in 16-bit words from the IC's address shift.
constexpr DWORD ScramblePageWords(WORD addrShift) {
    switch (addrShift) {
    case 16:
        return 64;
    case 32:
        return 128;
    case 64:
        return 256;
    default:
        return 32;
    }
}

} // namespace writer
