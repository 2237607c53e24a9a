// What several real-window cases share: the titles they wait for and how they
// look at a file the program wrote.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace xsession_cases {

inline constexpr const char* kPackageTitle = "Select IC Connection Method";

inline std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace xsession_cases
