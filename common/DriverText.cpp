/*
 * Trim and ToUpper are the groundwork that GetToken and String2Data use before they split or read
 * a number. ReadDriverValue cuts a profile value to a reader's buffer length, and HighestKeyNumber
 * scans a section's lines for numbered keys. The functions share no state; each works only on its
 * arguments and the profile file it is given.
 */
#include "common/DriverText.h"

#include "common/HexDigit.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

namespace drivertext {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace

std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string ToUpper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Upper);
    return out;
}

std::string GetToken(std::string& text, std::string_view delimiter) {
    text = Trim(text);
    // An empty delimiter counts as not found, so the whole text becomes the token; find("") would
    // match at 0 and hand back an empty token on every call.
    const std::size_t at = delimiter.empty() ? std::string::npos : text.find(delimiter);
    if (at == std::string::npos) {
        std::string whole;
        whole.swap(text);
        return whole;
    }
    std::string token = Trim(std::string_view(text).substr(0, at));
    text = Trim(std::string_view(text).substr(at + delimiter.size()));
    return token;
}

std::uint32_t String2Data(std::string_view text) {
    const std::string t = ToUpper(Trim(text));
    // Example "1FH": the H makes it hex, '1' gives 1, 'F' gives 31, and 'H' is no hex digit, so
    // reading stops at 31. "0x10" skips the prefix and reads 16.
    const bool hex = t.find("0X") != std::string::npos || t.find('H') != std::string::npos;
    const std::uint32_t base = hex ? 16 : 10;
    std::size_t i = 0;
    if (hex && t.size() >= 2 && t[0] == '0' && t[1] == 'X')
        i = 2;
    // Too many digits read as the largest number, as the C library's conversion does.
    std::uint64_t value = 0;
    for (; i < t.size(); ++i) {
        const int d = quillon::DigitValue(t[i], static_cast<int>(base));
        if (d == quillon::kNotADigit)
            break;
        // Before each step the value is at most 0xFFFFFFFF, so value * 16 + 15 still fits in 64
        // bits and the clamp never misses an overflow.
        value = std::min<std::uint64_t>(value * base + static_cast<std::uint64_t>(d), 0xFFFFFFFFu);
    }
    return static_cast<std::uint32_t>(value);
}

std::string ReadDriverValue(std::string_view section, std::string_view key, const std::filesystem::path& ini,
                            std::size_t bufferChars) {
    std::string value = GetPrivateProfileString(section, key, "", ini);
    // This matches a C buffer that keeps room for its terminator: with bufferChars 5, "ABCDEF"
    // becomes "ABCD". A bufferChars of 0 cuts nothing.
    if (bufferChars > 0 && value.size() >= bufferChars)
        value.resize(bufferChars - 1);
    return value;
}

std::uint32_t HighestKeyNumber(std::string_view section, std::string_view prefix,
                               const std::filesystem::path& ini) {
    std::uint32_t highest = 0;
    for (const std::string& line : GetPrivateProfileSection(section, ini)) {
        const std::size_t eq = line.find('=');
        const std::string key =
            Trim(std::string_view(line).substr(0, eq == std::string::npos ? line.size() : eq));
        // The key must be longer than the prefix, so at least one character is left for the
        // number; a bare "Item" with the prefix "Item" is skipped.
        if (key.size() <= prefix.size() ||
            !EqualsNoCase(std::string_view(key).substr(0, prefix.size()), prefix))
            continue;
        std::uint32_t n = 0;
        const char* first = key.data() + prefix.size();
        const char* last = key.data() + key.size();
        const auto [ptr, ec] = std::from_chars(first, last, n);
        // Every remaining character must be a digit: "Item12a" is ignored, and a number too large
        // for 32 bits gives an error code and is ignored too. With the prefix "item", "ITEM7"
        // counts as 7.
        if (ec == std::errc() && ptr == last)
            highest = std::max(highest, n);
    }
    return highest;
}

} // namespace drivertext
