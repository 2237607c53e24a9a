// Whether the machine's folder of marks holds a mark named by `base` ("writer-<ID>" or
// "any-writer"): the name alone, or followed by the mark's fields after a dot.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

inline bool HoldsMark(const std::filesystem::path& folder, const std::string& base) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == base || name.starts_with(base + "."))
            return true;
    }
    return false;
}

} // namespace testsupport
