// Text rules shared by every reader of the driver data: comma fields taken one at
// a time, numbers that may be decimal or hexadecimal, profile values cut as the
// original 2000-character buffers cut them, and the decoded working copy of a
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

// A scrambled file decoded into a temporary INI file. The file is removed when
// the object goes, whatever the decode gave: a failed decode may leave a partly
// written destination behind.
class CDecodedIni {
public:
    // `tempName` empty: a fresh unique temporary name; else "<temp folder><tempName>.ini".
    explicit CDecodedIni(const std::filesystem::path& source, std::string_view tempName = {});
    ~CDecodedIni();
    CDecodedIni(const CDecodedIni&) = delete;
    CDecodedIni& operator=(const CDecodedIni&) = delete;

    bool Ok() const { return m_result == 0; }
    int Result() const { return m_result; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_placeholder; // the unique file behind a generated name
    int m_result = -1;
};

} // namespace devdb
