// The LCD RAM of the legacy emulators turned into a segment map: 128 bytes,
// rows of 8 bytes; in row r, byte j bit k is segment 8j + k on COM line r.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <span>

namespace caddis::lcd {

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kMapSize = 128;
inline constexpr std::size_t kRowSize = 8;
// The RAM bytes one readout moves at most (its work buffer holds the header too).
inline constexpr std::size_t kMaxRam = 256;
// A row holds 64 segments.
inline constexpr int kMaxSegments = 64;

using Map = std::array<BYTE, kMapSize>;

// Header fields.
inline bool Answers(std::span<const BYTE, kHeaderSize> h) {
    return h[0] == 0x55 && h[1] == 0xAA;
}
inline int ComCount(std::span<const BYTE, kHeaderSize> h) {
    return h[2];
}
inline int SegmentCount(std::span<const BYTE, kHeaderSize> h) {
    return h[3];
}
inline int Mode(std::span<const BYTE, kHeaderSize> h) {
    return h[4] & 0x0F;
}

// Type 9: modes 2 and 3 hold one byte per segment (COM 0-7), the others two
// (a block for COM 0-7, then one for COM 8-15). `ram` is what was read; the map
// starts as those bytes, so bytes no row fills keep them.
Map ConvertType9(std::span<const BYTE, kHeaderSize> header, std::span<const BYTE> ram);
// Type 12: mode 5 holds 16 segments of 3 bytes (20 COM bits), the others 11
// segments of 2 bytes (16 COM bits); bit c of byte c / 8 of a segment is COM c.
// Rows 0-15 are COM lines 0-15 (those the header counts); the map has no room
// for COM 16-19.
Map ConvertType12(std::span<const BYTE, kHeaderSize> header, std::span<const BYTE> ram);

} // namespace caddis::lcd
