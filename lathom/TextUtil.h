// Text rules of the driver descriptions: comma tokens, numbers that may be decimal
// or hexadecimal, braced groups and hex byte strings.
#pragma once

#include "common/DriverText.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lathom {

// The driver text rules every reader of the driver data shares.
using drivertext::EqualsNoCase;
using drivertext::GetToken;
using drivertext::ReadDriverValue;
using drivertext::String2Data;
using drivertext::ToUpper;
using drivertext::Trim;

bool StartsWithNoCase(std::string_view text, std::string_view prefix);
void RemoveAll(std::string& text, char c);

// What lies between the first "{" and its matching "}" (nesting counted); `text`
// keeps what follows the "}" (nothing when the braces do not close). Without a "{"
// returns "" and leaves `text` unchanged.
std::string GetBraced(std::string& text);

// Hex digits of a text holding "0X", read in pairs from the right end (a leading odd
// digit alone); bytes least significant first, or most significant first when asked.
// False (and `out` untouched) for a text without "0X" or with a non-hex character.
bool HexToBytes(std::string_view text, std::vector<std::uint8_t>& out, bool mostSignificantFirst);

constexpr std::uint32_t RoundUp(std::uint32_t length, std::uint32_t unit) {
    return unit == 0 ? length : (length + unit - 1) / unit * unit;
}

// In the low 8 bits of mask: first = index of the lowest set bit, count = number of
// consecutive set bits from there; no bit set gives 0 and 0.
void GetMaskShift(std::uint32_t mask, std::uint8_t& count, std::uint8_t& first);

// 1023 for data types 0, 12 and 14; else 2^bits - 1 for the low byte of bits, with
// 0 for 0 bits and every bit set from 32 bits on.
std::uint32_t MaxValueForBits(std::uint32_t type, std::uint32_t bits);

// Splits at every comma, each piece trimmed (an empty text gives no pieces).
std::vector<std::string> SplitComma(std::string_view text);

} // namespace lathom
