// The rules of CCharEdit without a window: which typed characters reach the box
// and whether a pasted or dropped text may go in at all.
#pragma once

#include <algorithm>
#include <string_view>

namespace tessaro {

// Backspace, or a printable ASCII character from "!" to "~" (space excluded).
constexpr bool CharEditAcceptsChar(char32_t ch) {
    return ch == 8 || (ch >= U'!' && ch <= U'~');
}

// A pasted text goes in only when every character of it would be accepted typed;
// one character outside "!".."~" refuses the whole text.
constexpr bool CharEditAcceptsText(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c >= U'!' && c <= U'~'; });
}

} // namespace tessaro
