/*
 * Parses what a person types as an unsigned number, always through ReadUpTo: it trims blanks,
 * picks the base from a "0x" prefix, an "h" suffix or the caller's plain base, then folds the
 * digits while keeping the value within a limit. Read and ReadWide share that one grammar and
 * differ only in the limit, 32 or 64 bits. Refusal turns a fault from Read into the English
 * sentence a console or script prints. Digit values come from quillon::DigitValue.
 */
#include "common/TypedNumber.h"

#include "common/HexDigit.h"

#include <algorithm>
#include <cstdint>

namespace typednumber {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

struct Parsed {
    std::uint64_t value = 0;
    Fault fault = Fault::kNone;
};

// The grammar of Read, for numbers up to `limit`; a larger one reads `limit`.
Parsed ReadUpTo(std::string_view text, int plainBase, std::uint64_t limit) {
    text = Trimmed(text);
    if (text.empty())
        return {0, Fault::kEmpty};

    // Any plain base other than 16 reads decimal, so a plainBase of 8 still gives base 10.
    unsigned base = plainBase == 16 ? 16 : 10;
    bool marked = false;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        marked = true;
        text.remove_prefix(2);
    }
    // A trailing "h" after a "0x" prefix, as in "0x1Fh", is refused; a text that is only "h" or
    // only "0x" is left empty and refused below.
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
        if (marked)
            return {0, Fault::kNotANumber};
        base = 16;
        text.remove_suffix(1);
    }
    if (text.empty())
        return {0, Fault::kNotANumber};

    std::uint64_t value = 0;
    bool tooLarge = false;
    for (const char c : text) {
        const int d = quillon::DigitValue(static_cast<unsigned char>(c), static_cast<int>(base));
        if (d == quillon::kNotADigit)
            return {0, Fault::kNotANumber};
        const auto digit = static_cast<std::uint64_t>(d);
        // value * base + digit stays within limit exactly when value <= (limit - digit) / base.
        // With limit 0xFFFFFFFF in base 16, value 0xFFFFFFF and digit F give 0xFFFFFFFF; one more
        // digit sets tooLarge. The later characters are still checked, so "FFFFFFFFFz" is
        // kNotANumber, not kTooLarge.
        if (tooLarge || value > (limit - digit) / base) {
            tooLarge = true;
            value = limit;
        } else {
            value = value * base + digit;
        }
    }
    return {value, tooLarge ? Fault::kTooLarge : Fault::kNone};
}

} // namespace

Number Read(std::string_view text, int plainBase) {
    const Parsed p = ReadUpTo(text, plainBase, 0xFFFFFFFFu);
    return {static_cast<std::uint32_t>(p.value), p.fault};
}

WideNumber ReadWide(std::string_view text) {
    const Parsed p = ReadUpTo(text, 10, UINT64_MAX);
    return {p.value, p.fault};
}

std::string Refusal(const Number& n, std::string_view typed, std::string_view field, std::string_view owner) {
    // A too large number gets no text here, since the field's own range check reports it.
    if (n.fault == Fault::kNone || n.fault == Fault::kTooLarge)
        return {};
    const std::string of = owner.empty() ? std::string() : " of " + std::string(owner);
    if (n.fault == Fault::kEmpty)
        return "The " + std::string(field) + of + " is missing !";
    std::string text =
        "The " + std::string(field) + " \"" + std::string(typed) + "\"" + of + " is not a number !";
    // "FFFFFFFF" meant as hexadecimal: say how a hexadecimal number is written.
    const std::string_view digits = Trimmed(typed);
    // The hint is added only when every trimmed character is a hexadecimal digit. "FFFFFFFF" typed
    // into a decimal field gains "(hexadecimal: FFFFFFFFh)", while "0xZZ" gains nothing.
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
            return quillon::DigitValue(static_cast<unsigned char>(c), 16) != quillon::kNotADigit;
        }))
        text += " (hexadecimal: " + std::string(digits) + "h)";
    return text;
}

} // namespace typednumber
