// A decoded copy of a scrambled file in the process's private temporary folder,
// removed on every way out (a failed decode may leave a partial file) and dropped
// from the profile cache with it, so no parsed copy of a deleted file stays behind.
#pragma once

#include "platform/paths.h"

#include <filesystem>
#include <utility>

namespace lathom {

class TempIni {
public:
    TempIni() = default;
    explicit TempIni(std::filesystem::path path) : m_path(std::move(path)) {}
    ~TempIni() { Remove(); }
    TempIni(TempIni&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    TempIni& operator=(TempIni&& other) noexcept {
        if (this != &other) {
            Remove();
            m_path = std::exchange(other.m_path, {});
        }
        return *this;
    }
    TempIni(const TempIni&) = delete;
    TempIni& operator=(const TempIni&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    void Remove() {
        if (!m_path.empty())
            platform::RemoveTempFile(m_path);
        m_path.clear();
    }

private:
    std::filesystem::path m_path;
};

} // namespace lathom
