// Text rules shared by every reader of the driver data: comma fields taken one at
// a time, numbers that may be decimal or hexadecimal, profile values cut to 1999
// characters as every driver reader takes them, and the decoded working copy of a
// scrambled file that is removed on every way out.
#pragma once

#include "common/DriverText.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace devdb {

// The driver text rules every reader of the driver data shares: GetToken,
// String2Data (a number too large for 32 bits reads as 0xFFFFFFFF), Trim,
// EqualsNoCase, ToUpper, and profile values cut at 1999 characters.
using drivertext::EqualsNoCase;
using drivertext::GetToken;
using drivertext::String2Data;
using drivertext::ToUpper;
using drivertext::Trim;

// The first comma field of a line, trimmed, without splitting the rest.
std::string FirstField(std::string_view line);

// A profile value as the system reads driver data: at most 1999 characters, "" when missing.
inline std::string ReadValue(std::string_view section, std::string_view key,
                             const std::filesystem::path& ini) {
    return drivertext::ReadDriverValue(section, key, ini);
}

// How many keys `prefix`1 .. `prefix`n to walk in a section whose "count" reads
// `countText`: the announced count, never beyond the highest n that is really
// there (a corrupt count must not walk billions of empty keys).
std::uint32_t BoundedCount(std::string_view countText, std::string_view section, std::string_view prefix,
                           const std::filesystem::path& ini);

// Copies text into a fixed char array, cut to its size less one, zero-terminated.
template <std::size_t N> void CopyText(char (&dst)[N], std::string_view src) {
    const std::size_t n = src.size() < N - 1 ? src.size() : N - 1;
    src.copy(dst, n);
    dst[n] = '\0';
}

} // namespace devdb
