// The number rule of what a person types: a console parameter, a command-mode or
// script text, a dialog field. The driver files keep drivertext::String2Data, which
// reads as far as the digits go; a typed field must be a number and nothing else,
// since a typo read as far as it goes ("zz" as 0, "FFFFFFFF" as decimal 0) acts on
// an address nobody asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace typednumber {

enum class Fault {
    kNone,
    kEmpty,      // nothing but blanks
    kNotANumber, // a character that is no digit of the base, or a misplaced mark
    kTooLarge,   // more than the width (32 bits for Read); the value then reads its largest
};

struct Number {
    std::uint32_t value = 0;
    Fault fault = Fault::kNone;
    bool ok() const { return fault == Fault::kNone; }
};

// Blanks at both ends are ignored. Hexadecimal with a leading "0x" or a trailing
// "h" (either case, not both), else `plainBase` (10, or 16 for a field whose text
// form is hexadecimal without a mark); then one or more digits of the base and
// nothing else: no sign, no inner blank, no second number.
Number Read(std::string_view text, int plainBase = 10);

// The same grammar for a number of up to 64 bits: an address in a host's own
// process, which a 32-bit reading would cut.
struct WideNumber {
    std::uint64_t value = 0;
    Fault fault = Fault::kNone;
    bool ok() const { return fault == Fault::kNone; }
};
WideNumber ReadWide(std::string_view text);

// Whether `text` is well formed as Read takes it and fits 32 bits.
inline bool IsNumber(std::string_view text) {
    return Read(text).ok();
}

// What a console or script says of a typed field that is no number, naming the
// field, where it belongs and what was typed:
//   The address "zz" of Program is not a number !
//   The address of Program is missing !
// Hexadecimal digits typed without their mark are told how to write them. Empty for
// a number, a too large one included: the field's range check names that.
std::string Refusal(const Number& n, std::string_view typed, std::string_view field, std::string_view owner);

} // namespace typednumber
