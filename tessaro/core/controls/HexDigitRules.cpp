/*
 * Holds the window-free rules behind two hex edit fields: whether a typed character may enter,
 * what part of a pasted text is kept, and how a fixed-width ID maps to and from hyphen-grouped hex
 * text. IdMaxValue supplies the width check that both conversions use. IdTypeChar edits that text
 * in overwrite mode, so its length and hyphen positions never move.
 */
#include "tessaro/core/controls/HexDigitRules.h"

#include "common/HexDigit.h"

#include <algorithm>

namespace tessaro {

namespace {

char Upper(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

} // namespace

bool HexEditAcceptsChar(std::size_t textLength, std::size_t selectedLength, std::uint32_t maxChar,
                        bool hexOnly, char32_t ch) {
    // The min keeps the unsigned subtraction from wrapping when the selection is reported longer
    // than the text. With text 8, selection 8 and limit 8, kept is 0, so a digit is let in.
    const std::size_t kept = textLength - std::min(selectedLength, textLength);
    const bool room = kept < maxChar || ch == kCharBackspace;
    const bool kind = !hexOnly || quillon::IsHexDigit(ch) || ch == kCharBackspace || ch == kCharCtrlV;
    return room && kind;
}

std::string FilterHexInput(std::string_view incoming, std::size_t textLength, std::size_t replacedLength,
                           std::uint32_t maxChar, bool hexOnly) {
    const std::size_t kept = textLength - std::min(replacedLength, textLength);
    // Room is 0, not a wrapped value, once the kept text already reaches the limit.
    const std::size_t room = maxChar > kept ? maxChar - kept : 0;
    std::string out;
    for (char ch : incoming) {
        if (out.size() >= room) {
            break;
        }
        if (hexOnly && !quillon::IsHexDigit(static_cast<unsigned char>(ch))) {
            continue;
        }
        if (static_cast<unsigned char>(ch) < 0x20) {
            continue; // line breaks and other controls never enter a one-line field
        }
        out += ch;
    }
    return out;
}

std::optional<std::uint64_t> IdMaxValue(unsigned long bits) {
    if (bits == 0 || bits > 64) {
        return std::nullopt;
    }
    // A shift by 64 is undefined in C++, so 64 bits is given all ones directly; bits 12 gives
    // 0xFFF.
    return bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

std::optional<std::string> IdTextForValue(std::uint64_t value, unsigned long bits) {
    const auto max = IdMaxValue(bits);
    if (!max || value > *max) {
        return std::nullopt;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Digits are built from the least significant end and then reversed. 0x12345 with bits 20
    // needs five digits, built as 54-32-1 and returned as 1-23-45.
    const std::size_t digits = (bits + 3) / 4;
    std::string text;
    for (std::size_t i = 0; i < digits; ++i) { // from the right
        if (i > 0 && i % 2 == 0) {
            text += '-';
        }
        text += kDigits[(value >> (4 * i)) & 0xF];
    }
    std::reverse(text.begin(), text.end());
    return text;
}

std::optional<std::uint64_t> IdValueFromText(std::string_view text, unsigned long bits) {
    const auto max = IdMaxValue(bits);
    if (!max) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    unsigned shift = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        if (*it == '-') {
            continue;
        }
        // The edit lets no other character in; one that got there all the same reads as 0.
        const int read = quillon::HexDigitValue(*it);
        const int digit = read == quillon::kNotADigit ? 0 : read;
        if (shift >= 64) {
            if (digit != 0) {
                return std::nullopt; // more than 64 bits of value
            }
            continue;
        }
        value |= static_cast<std::uint64_t>(digit) << shift;
        shift += 4;
    }
    // A value that fits 64 bits can still exceed the width: FFF with bits 10 is above 0x3FF and is
    // refused.
    if (value > *max) {
        return std::nullopt;
    }
    return value;
}

// Backspace steps back over one digit, and over a hyphen before it, and zeroes that digit. A digit
// overwrites the character at the caret, skipping a hyphen before and after it. In 1-23 with the
// caret at 1, typing a gives 1-A3 with the caret at 3.
IdTyping IdTypeChar(std::string text, std::size_t caret, char32_t ch) {
    caret = std::min(caret, text.size());
    if (ch == kCharBackspace) {
        if (caret > 0) {
            --caret;
            if (text[caret] == '-' && caret > 0) {
                --caret;
            }
            text[caret] = '0';
        }
        return {std::move(text), caret};
    }
    if (quillon::IsHexDigit(ch) && caret < text.size()) {
        if (text[caret] == '-') {
            ++caret;
        }
        if (caret < text.size()) {
            text[caret] = static_cast<char>(ch);
            std::transform(text.begin(), text.end(), text.begin(), Upper);
            ++caret;
            if (caret < text.size() && text[caret] == '-') {
                ++caret;
            }
        }
    }
    return {std::move(text), caret};
}

} // namespace tessaro
