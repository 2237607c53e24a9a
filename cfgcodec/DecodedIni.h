// A CFG file decoded into a private temporary INI file (the process's temporary
// folder), removed on every way out: a failed decode may leave a partly written
// file, and the profile cache entry goes with it, so no parsed copy of a deleted
// file stays behind.
#pragma once

#include <filesystem>
#include <string_view>

namespace cfgcodec {

class DecodedIni {
public:
    DecodedIni() = default;
    // Decodes `source`. `name` empty: a fresh unique file "<prefix>XXXXXX.ini";
    // otherwise "<name>.ini" in the temporary folder.
    explicit DecodedIni(const std::filesystem::path& source, std::string_view name = {},
                        std::string_view prefix = "~TEMPINI");
    ~DecodedIni() { Remove(); }
    DecodedIni(DecodedIni&& other) noexcept;
    DecodedIni& operator=(DecodedIni&& other) noexcept;
    DecodedIni(const DecodedIni&) = delete;
    DecodedIni& operator=(const DecodedIni&) = delete;

    bool Ok() const { return m_result == 0; }
    // The DecodeCfg result; CFG_ERR_CREATE_DEST when no temporary file could be made.
    int Result() const { return m_result; }
    const std::filesystem::path& Path() const { return m_path; }
    // Removes the file now (the guard is empty afterwards).
    void Remove();

private:
    std::filesystem::path m_path;
    int m_result = -1;
};

} // namespace cfgcodec
