// Text rules of the driver descriptions, shared by every reader of the driver data
// (the device database and the converter read the same files the same way): comma
// tokens, numbers that may be decimal or hexadecimal, and profile values cut to the
// length each reader allows, so that an over-long value in a driver file reads the
// same wherever it is read.
#pragma once

#include "platform/nocase.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace drivertext {

// Blanks (space, tab, CR, LF) removed from both ends.
std::string Trim(std::string_view text);
std::string ToUpper(std::string_view text);
// Names compare as everywhere in the system (ASCII, without case).
inline constexpr auto& EqualsNoCase = platform::EqualNoCase;

// Trims `text`; returns the part before the first `delimiter` (trailing blanks
// removed) and leaves the part after it (leading blanks removed). Without the
// delimiter the whole text is returned and `text` becomes empty.
std::string GetToken(std::string& text, std::string_view delimiter);

// Trimmed, upper-cased, unsigned: base 16 when the text holds "0X" or "H" anywhere,
// else base 10; reading stops at the first character that is not a digit of the
// base ("1FH" is 0x1F); no digits give 0; a number too large for 32 bits reads as
// 0xFFFFFFFF, never wrapped round to a small one.
std::uint32_t String2Data(std::string_view text);

// A profile value cut to the reader's length: at most bufferChars - 1 characters,
// "" when missing. The readers' lengths are part of the driver files' format: a
// longer value in a shipped file is read only up to this length.
std::string ReadDriverValue(std::string_view section, std::string_view key, const std::filesystem::path& ini,
                            std::size_t bufferChars = 2000);

// The highest n of the keys `prefix`n (prefix without case, n plain decimal digits)
// present in a section; 0 when there is none. A section's announced "count" is
// never walked beyond it, so a corrupt count cannot turn into billions of look-ups.
std::uint32_t HighestKeyNumber(std::string_view section, std::string_view prefix,
                               const std::filesystem::path& ini);

} // namespace drivertext
