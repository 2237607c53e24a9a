#include "tessaro/core/DriverText.h"

#include "platform/profile.h"

#include <algorithm>
#include <cctype>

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
    return std::min(announced, drivertext::HighestKeyNumber(section, prefix, ini));
}

} // namespace devdb
