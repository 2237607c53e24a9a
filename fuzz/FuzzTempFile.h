// A temporary file private to one fuzzing process, for readers that take a path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

// Replaces the content of `path` with the input. Three system calls: at thousands of
// inputs a second, what a stdio stream adds (a buffer, a stat) is a good part of
// the cost of a small input.
inline void FuzzWriteFile(const char* path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    while (size != 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            std::abort();
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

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
        FuzzWriteFile(m_path.c_str(), data, size);
        return m_path.c_str();
    }
    const char* Path() const { return m_path.c_str(); }

private:
    std::string m_path;
};
