/*
 * Reads fennick.ini through the profile functions into FennickTables: boot loaders from BL_ID, the
 * application id from AP_ID, and adapters from FN_ID, with their names taken from FN_NAME by row
 * index. Values are comma-separated hexadecimal fields with blanks and tabs trimmed.
 */
#include "fennickiap/FennickConfig.h"

#include "platform/profile.h"

#include <cstdlib>
#include <sstream>

namespace fennickiap {

namespace {

// A value no line of the file can hold, to tell a missing key from an empty one.
constexpr const char* kMissing = "\x01";

// A string of only blanks and tabs becomes empty.
std::string Trim(std::string s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Empty fields are kept, so field indexes stay in line: "a,,b" gives three parts. An empty value
// gives none.
std::vector<std::string> Split(const std::string& value) {
    std::vector<std::string> parts;
    std::istringstream in(value);
    for (std::string part; std::getline(in, part, ',');)
        parts.push_back(Trim(part));
    return parts;
}

// A field that is missing or not hexadecimal reads as 0.
WORD Hex(const std::vector<std::string>& parts, std::size_t i) {
    return i < parts.size() ? static_cast<WORD>(std::strtoul(parts[i].c_str(), nullptr, 16)) : 0;
}

} // namespace

bool ReadFennickIni(const std::filesystem::path& file, FennickTables& t) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    // Cleared first, so no row from an earlier read survives.
    t = {};
    // The key is "Count " with its blank in the files this reads; keys are compared trimmed.
    const int count = static_cast<int>(GetPrivateProfileInt("BL_ID", "Count", 0, file));
    // A BLn value lists the vendor id first, hence field 1 for the pid. Row n takes type n, and at
    // most 256 rows are read.
    for (int n = 0; n < count && n < 256; ++n) {
        const auto parts = Split(GetPrivateProfileString("BL_ID", "BL" + std::to_string(n), "", file));
        t.bootLoaders.push_back({n, Hex(parts, 1), Hex(parts, 0), {}, {}});
    }
    t.apPid = static_cast<WORD>(
        std::strtoul(GetPrivateProfileString("AP_ID", "PID", "0", file).c_str(), nullptr, 16));
    t.apVid = static_cast<WORD>(
        std::strtoul(GetPrivateProfileString("AP_ID", "VID", "0", file).c_str(), nullptr, 16));
    // Keys 0, 1, 2… are read until the first missing or empty one. Each value is a hex count
    // followed by vid,pid pairs. For example, "2,AAAA,1111,BBBB,2222" adds two rows of this type,
    // with pids 1111 and 2222.
    for (int type = 0;; ++type) {
        const std::string value = GetPrivateProfileString("FN_ID", std::to_string(type), "", file);
        if (value.empty())
            break;
        const auto parts = Split(value);
        const long n = std::strtol(parts[0].c_str(), nullptr, 16);
        for (long i = 0; i < n && i < 256; ++i)
            t.adapters.push_back({type, Hex(parts, 2 + 2 * i), Hex(parts, 1 + 2 * i), {}, {}});
    }
    for (std::size_t i = 0; i < t.adapters.size(); ++i) {
        // FN_NAME key i names adapter row i across all types. kMissing separates an absent key,
        // which names the row "unnamed", from an empty value, which gives an empty name.
        const std::string value = GetPrivateProfileString("FN_NAME", std::to_string(i), kMissing, file);
        auto& row = t.adapters[i];
        if (value == kMissing) {
            row.name = "unnamed";
            continue;
        }
        // The text before the first comma is name and the rest is name2. Without a comma, name2
        // stays empty.
        const auto comma = value.find(',');
        row.name = Trim(value.substr(0, comma));
        if (comma != std::string::npos)
            row.name2 = Trim(value.substr(comma + 1));
    }
    return true;
}

} // namespace fennickiap
