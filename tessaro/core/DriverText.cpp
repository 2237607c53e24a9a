/*
 * Implements the shared driver-text helpers: the first comma field, a section count capped by the
 * keys really present, and a decoded temporary copy of a scrambled profile whose files are deleted
 * when the object dies.
 */
#include "tessaro/core/DriverText.h"

#include "cfgcodec/CfgCodec.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>

namespace devdb {

std::string FirstField(std::string_view line) {
    // With no comma, find gives npos and substr takes the whole line.
    return Trim(line.substr(0, line.find(',')));
}

std::uint32_t BoundedCount(std::string_view countText, std::string_view section, std::string_view prefix,
                           const std::filesystem::path& ini) {
    const std::uint32_t announced = String2Data(countText);
    if (announced == 0) {
        return 0;
    }
    // For example, a count of "500" in a section whose keys end at Item12 walks 12. A count of 0
    // returns before the section is scanned.
    return std::min(announced, drivertext::HighestKeyNumber(section, prefix, ini));
}

CDecodedIni::CDecodedIni(const std::filesystem::path& source, std::string_view tempName) {
    m_path = platform::GetTempIniPath(tempName);
    if (tempName.empty()) {
        // The generated name is a created file plus ".ini"; that file goes too.
        std::filesystem::path p = m_path;
        p.replace_extension();
        m_placeholder = p;
    }
    // The decode result is stored rather than acted on, so the destructor still removes the
    // temporary files after a failed decode.
    m_result = DecodeCfg(source, m_path);
}

CDecodedIni::~CDecodedIni() {
    platform::RemoveTempFile(m_path);
    if (!m_placeholder.empty()) {
        platform::RemoveTempFile(m_placeholder);
    }
}

} // namespace devdb
