// A temporary file private to one fuzzing process, for readers that take a path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class FuzzTempFile {
public:
    explicit FuzzTempFile(const char* prefix) {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        const int fd = ::mkstemp(tmpl.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
        m_path = tmpl;
    }
    ~FuzzTempFile() { std::remove(m_path.c_str()); }

    const char* Fill(const std::uint8_t* data, std::size_t size) {
        std::FILE* f = std::fopen(m_path.c_str(), "wb");
        if (!f)
            std::abort();
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
        return m_path.c_str();
    }
    const char* Path() const { return m_path.c_str(); }

private:
    std::string m_path;
};
