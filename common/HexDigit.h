#pragma once
// The value of a hexadecimal digit, the one decoder every reader of hexadecimal text
// uses: HEX records, driver values, registry escapes, edits, file names, simulator
// keys. A character that is no digit answers kNotADigit, whatever the caller reads.
// Needs nothing but the language, so any layer above the platform may include it.

namespace quillon {

inline constexpr int kNotADigit = -1;

// 0-9 for '0'-'9', 10-15 for 'a'-'f' and 'A'-'F'; kNotADigit for anything else.
// char32_t takes a char, an unsigned char or a character of a wide text alike.
constexpr int HexDigitValue(char32_t c) noexcept {
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return kNotADigit;
}

// The value of `c` as a digit of `base` (2 to 16), or kNotADigit: '9' is no octal
// digit, 'A' no decimal one.
constexpr int DigitValue(char32_t c, int base) noexcept {
    const int d = HexDigitValue(c);
    return d < base ? d : kNotADigit;
}

constexpr bool IsHexDigit(char32_t c) noexcept {
    return HexDigitValue(c) != kNotADigit;
}

} // namespace quillon
