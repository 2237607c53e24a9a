// What several real-window cases share: the titles they wait for and how they
// look at a file the program wrote.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace xsession_cases {

inline constexpr const char* kPackageTitle = "Select IC Connection Method";

inline std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whether chip area `area` is blank all through, from the simulator's state line
// "chip area=<n> size=<bytes> sum=<sum> blank=<blank bytes>"; none when the state
// has no such line.
inline std::optional<bool> ChipAreaBlank(const std::string& state, int area) {
    std::istringstream lines(state);
    const std::string head = "chip area=" + std::to_string(area) + " size=";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(head, 0) != 0)
            continue;
        const auto blank = line.find(" blank=");
        if (blank == std::string::npos)
            return std::nullopt;
        const std::string size = line.substr(head.size(), line.find(' ', head.size()) - head.size());
        return size == line.substr(blank + 7);
    }
    return std::nullopt;
}

} // namespace xsession_cases
