// The CFG byte scrambler: the codec table, the first index and the two per-byte
// steps. Every deliverable that reads or writes CFG files compiles these same
// values, so this header is the one place they are defined.
#pragma once

#include <array>
#include <cstdint>

namespace cfgcodec {

// Scrambling with index k divides by kTable[k] and multiplies by kTable[8 - k];
// unscrambling swaps the two. Each pair multiplies to 256 and both are powers of
// two, which makes every step a bijection on 0..255.
inline constexpr std::array<std::uint32_t, 9> kTable{2, 32, 4, 64, 16, 4, 64, 8, 128};

// The index of the first body byte; later indices follow the previous stored byte.
inline constexpr unsigned kFirstIndex = 5;

constexpr std::uint8_t ScrambleByte(std::uint8_t plain, unsigned k) {
    const std::uint32_t q = plain / kTable[k];
    const std::uint32_t r = plain % kTable[k];
    return static_cast<std::uint8_t>(r * kTable[8 - k] + q);
}

constexpr std::uint8_t UnscrambleByte(std::uint8_t stored, unsigned k) {
    const std::uint32_t q = stored / kTable[8 - k];
    const std::uint32_t r = stored % kTable[8 - k];
    return static_cast<std::uint8_t>(r * kTable[k] + q);
}

constexpr unsigned NextIndex(std::uint8_t stored) {
    return stored % 8u;
}

namespace detail {
constexpr bool TableInverts() {
    for (unsigned k = 0; k < 8; ++k) {
        if (kTable[k] == 0 || kTable[8 - k] == 0)
            return false;
        for (unsigned p = 0; p < 256; ++p) {
            if (UnscrambleByte(ScrambleByte(static_cast<std::uint8_t>(p), k), k) != p)
                return false;
        }
    }
    return true;
}
} // namespace detail

static_assert(kFirstIndex < 8);
static_assert(detail::TableInverts(), "unscrambling must undo scrambling for every index and byte");

} // namespace cfgcodec
