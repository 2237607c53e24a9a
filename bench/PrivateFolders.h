// Private XDG data and runtime folders for a benchmark that loads a library
// writing its files there; removed again when the benchmark ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace bench {

class PrivateFolders {
public:
    // `name` names the temporary folder ("<name>-XXXXXX").
    explicit PrivateFolders(std::string_view name) {
        std::string templ =
            (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (::mkdtemp(templ.data()) == nullptr)
            std::abort();
        m_root = templ;
        for (const char* sub : {"data", "run"})
            std::filesystem::create_directory(m_root / sub);
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_root / "run").c_str(), 1);
    }
    ~PrivateFolders() {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

private:
    std::filesystem::path m_root;
};

} // namespace bench
