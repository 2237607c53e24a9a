// The password and file code of security mode as the writer receives them: the
// text's bytes taken as 16-bit little-endian words, each replaced by the complement
// of (word + kSecurityCodeAddend). The host transforms with this addend and the
// writer (and its simulator) undoes the transform with the same one.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace writer {

inline constexpr WORD kSecurityCodeAddend = 0x3A5C;

inline constexpr std::size_t kPasswordBytes = 6; // three words
inline constexpr std::size_t kFileCodeBytes = 4; // two words

constexpr WORD TransformSecurityWord(WORD word) {
    return static_cast<WORD>(~static_cast<WORD>(word + kSecurityCodeAddend));
}
constexpr WORD RestoreSecurityWord(WORD transformed) {
    return static_cast<WORD>(static_cast<WORD>(~transformed) - kSecurityCodeAddend);
}

// The security part of the writer's display data (data kind 33, sub-data type 4):
// where it carries the burn limit (32 bits) and the transformed file code and password.
inline constexpr BYTE kLcdSubSecurity = 4;
inline constexpr std::size_t kLcdSecurityBurnLimit = 8;
inline constexpr std::size_t kLcdSecurityFileCode = 24;
inline constexpr std::size_t kLcdSecurityPassword = 28;

// The transformed bytes of a text, zero-filled (or cut) to N bytes.
template <std::size_t N> constexpr std::array<BYTE, N> TransformSecurityText(std::string_view text) {
    static_assert(N % 2 == 0);
    std::array<BYTE, N> out{};
    for (std::size_t i = 0; i < N && i < text.size(); ++i)
        out[i] = static_cast<BYTE>(text[i]);
    for (std::size_t i = 0; i < N; i += 2) {
        const WORD w = TransformSecurityWord(static_cast<WORD>(out[i] | (out[i + 1] << 8)));
        out[i] = static_cast<BYTE>(w & 0xFF);
        out[i + 1] = static_cast<BYTE>(w >> 8);
    }
    return out;
}

// The clear bytes behind transformed ones.
template <std::size_t N>
constexpr std::array<BYTE, N> RestoreSecurityBytes(std::span<const BYTE, N> transformed) {
    static_assert(N % 2 == 0);
    std::array<BYTE, N> out{};
    for (std::size_t i = 0; i < N; i += 2) {
        const WORD w = RestoreSecurityWord(static_cast<WORD>(transformed[i] | (transformed[i + 1] << 8)));
        out[i] = static_cast<BYTE>(w & 0xFF);
        out[i + 1] = static_cast<BYTE>(w >> 8);
    }
    return out;
}

} // namespace writer
