#include "tessaro/core/DriverText.h"

#include "cfgcodec/CfgCodec.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

namespace devdb {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 99;
}

} // namespace

std::string Trim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && IsBlank(text[b])) {
        ++b;
    }
    while (e > b && IsBlank(text[e - 1])) {
        --e;
    }
    return std::string(text.substr(b, e - b));
}

std::string FirstField(std::string_view line) {
    return Trim(line.substr(0, line.find(',')));
}

std::string ToUpper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Upper);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

std::string GetToken(std::string& source, std::string_view delimiter) {
    source = Trim(source);
    const std::size_t p = delimiter.empty() ? std::string::npos : source.find(delimiter);
    if (p == std::string::npos) {
        std::string all;
        all.swap(source);
        return all;
    }
    std::string token = source.substr(0, p);
    while (!token.empty() && IsBlank(token.back())) {
        token.pop_back();
    }
    std::size_t rest = p + delimiter.size();
    while (rest < source.size() && IsBlank(source[rest])) {
        ++rest;
    }
    source.erase(0, rest);
    return token;
}

std::uint32_t String2Data(std::string_view text) {
    std::string t = ToUpper(Trim(text));
    const bool hex = t.find("0X") != std::string::npos || t.find('H') != std::string::npos;
    const std::uint32_t base = hex ? 16 : 10;
    std::size_t i = 0;
    if (hex && t.size() >= 2 && t[0] == '0' && t[1] == 'X') {
        i = 2;
    }
    // Too many digits read as the largest number, as the C library's conversion does,
    // rather than wrapping round to a small one.
    std::uint64_t value = 0;
    for (; i < t.size(); ++i) {
        const int d = DigitValue(t[i]);
        if (d >= static_cast<int>(base)) {
            break;
        }
        value = value * base + static_cast<std::uint64_t>(d);
        if (value > 0xFFFFFFFFu) {
            value = 0xFFFFFFFFu;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::string ReadValue(std::string_view section, std::string_view key, const std::filesystem::path& ini) {
    std::string value = GetPrivateProfileString(section, key, "", ini);
    if (value.size() > 1999) {
        value.resize(1999);
    }
    return value;
}

std::uint32_t BoundedCount(std::string_view countText, std::string_view section, std::string_view prefix,
                           const std::filesystem::path& ini) {
    const std::uint32_t announced = String2Data(countText);
    if (announced == 0) {
        return 0;
    }
    std::uint32_t highest = 0;
    for (const std::string& line : GetPrivateProfileSection(section, ini)) {
        const std::size_t eq = line.find('=');
        const std::string key =
            Trim(std::string_view(line).substr(0, eq == std::string::npos ? line.size() : eq));
        if (key.size() <= prefix.size() ||
            !EqualsNoCase(std::string_view(key).substr(0, prefix.size()), prefix)) {
            continue;
        }
        std::uint32_t n = 0;
        const char* first = key.data() + prefix.size();
        const char* last = key.data() + key.size();
        const auto [ptr, ec] = std::from_chars(first, last, n);
        if (ec == std::errc() && ptr == last) {
            highest = std::max(highest, n);
        }
    }
    return std::min(announced, highest);
}

CDecodedIni::CDecodedIni(const std::filesystem::path& source, std::string_view tempName) {
    m_path = platform::GetTempIniPath(tempName);
    if (tempName.empty()) {
        // The generated name is a created file plus ".ini"; that file goes too.
        std::filesystem::path p = m_path;
        p.replace_extension();
        m_placeholder = p;
    }
    m_result = DecodeCfg(source, m_path);
}

CDecodedIni::~CDecodedIni() {
    platform::RemoveTempFile(m_path);
    if (!m_placeholder.empty()) {
        platform::RemoveTempFile(m_placeholder);
    }
}

} // namespace devdb
