// A program folder of a case's own, for runs that need the shipped folder with a
// file changed or missing: programs and libraries find their folder from where they
// are loaded, so links to the shipped files make the new folder theirs.
#pragma once

#include "platform/paths.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace e2e {

// Links every shipped file into `folder` (hard links where the file system allows,
// else symbolic ones) except those whose names start with `without` (none when it is
// empty); returns the paths of the shipped files it left out.
inline std::vector<std::filesystem::path> LinkProgramFolder(const std::filesystem::path& folder,
                                                            std::string_view without = {}) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(platform::ProgramFolder())) {
        const std::string name = entry.path().filename().string();
        if (!without.empty() && name.starts_with(without)) {
            left.push_back(entry.path());
            continue;
        }
        std::error_code ec;
        if (entry.is_regular_file())
            fs::create_hard_link(entry.path(), folder / name, ec);
        if (!entry.is_regular_file() || ec)
            fs::create_symlink(entry.path(), folder / name);
    }
    return left;
}

} // namespace e2e
