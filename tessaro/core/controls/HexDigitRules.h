// The rules of the two hex-digit edit fields, without a window: which typed
// characters CHexadecimalEdit lets through, what of a pasted text it keeps, and
// the value, text and overwrite-typing rules of CEditForID.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

inline constexpr char32_t kCharBackspace = 8;
inline constexpr char32_t kCharCtrlV = 22;
inline constexpr std::uint32_t kNoCharLimit = 0xFFFFFFFF;

// ---- CHexadecimalEdit ------------------------------------------------------------

// A typed character passes when the text is shorter than the limit (or it is
// Backspace) and, with the hex flag, it is a hex digit, Backspace or Ctrl+V. A
// typed character replaces the `selectedLength` characters selected, so they do
// not count: a digit typed over a selected full field takes its place.
bool HexEditAcceptsChar(std::size_t textLength, std::size_t selectedLength, std::uint32_t maxChar,
                        bool hexOnly, char32_t ch);

// What of a pasted or dropped text goes in: hex digits only with the hex flag,
// cut so that the text (with `replacedLength` characters replaced) stays within
// the limit.
std::string FilterHexInput(std::string_view incoming, std::size_t textLength, std::size_t replacedLength,
                           std::uint32_t maxChar, bool hexOnly);

// ---- CEditForID ------------------------------------------------------------------

// 2^bits - 1 without overflow; nothing for bits 0 or above 64.
std::optional<std::uint64_t> IdMaxValue(unsigned long bits);

// The text for a value: ceil(bits / 4) upper-case digits, a hyphen between every
// two counted from the right. Nothing when the value or the width does not fit.
std::optional<std::string> IdTextForValue(std::uint64_t value, unsigned long bits);

// The value of a text (hyphens removed, read from the right, a non-digit counts
// as 0); nothing when it exceeds 2^bits - 1 or the width is refused.
std::optional<std::uint64_t> IdValueFromText(std::string_view text, unsigned long bits);

struct IdTyping {
    std::string text;
    std::size_t caret = 0;
};

// One typed character at the caret (overwrite only; the length never changes).
IdTyping IdTypeChar(std::string text, std::size_t caret, char32_t ch);

} // namespace tessaro
