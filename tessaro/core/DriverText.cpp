#include "tessaro/core/DriverText.h"

#include "cfgcodec/CfgCodec.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

namespace devdb {

std::string FirstField(std::string_view line) {
    return Trim(line.substr(0, line.find(',')));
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
