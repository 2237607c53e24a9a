// Opening data files only when they are regular files. A FIFO, a device or a
// folder in the place of a settings, driver or programming file would block the
// open or the first read for ever, or give bytes that are no file's content.
// Header-only: it holds no state, and code that does not link the platform
// library (the record readers) uses it too.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace platform {

// A stdio stream that closes itself when it goes out of scope.
struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using UniqueStream = std::unique_ptr<std::FILE, StreamCloser>;

// open(2) of `path` with `flags` (and `mode` when creating), refused unless the
// opened object is a regular file: the open itself never waits (it is made
// non-blocking, O_NONBLOCK being cleared again afterwards), and the check is made
// on the open descriptor, so the name cannot be swapped between check and use.
// O_TRUNC is applied only after the check, and only to a file that holds bytes:
// on ext4 a truncation, even of an empty file, makes the close write the new
// content out at once, which a temporary file removed a moment later never needs.
// -1 with errno set on failure (EISDIR for a folder, EINVAL for any other kind of
// file).
inline int OpenRegularFile(const char* path, int flags, mode_t mode = 0666);

// Whether `path` opens for reading as OpenRegularFile opens it (the check a refusal
// starts from, before anything is read); errno says why not.
inline bool OpensForReading(const char* path);

// The same as a stdio stream, for the fopen modes "r", "rb", "w" and "wb" ("w"
// creates the file or truncates it after the check). Null on failure, with errno.
inline std::FILE* OpenRegularStream(const char* path, const char* mode);

// The whole content of `path`, opened as OpenRegularStream opens it; nothing when
// it is missing, no regular file (a FIFO, a device, a folder) or cannot be read,
// with errno set to why.
inline std::optional<std::vector<unsigned char>> ReadRegularFile(const char* path);

// Why a file a person named could not be opened or read, from the errno the calls
// above leave: the system's words, except for their refusal of a device, FIFO or
// socket (EINVAL), which reads as what it is.
inline std::string OpenFailureReason(int error) {
    return error == EINVAL ? "not a regular file" : std::strerror(error);
}

namespace detail {

// Closes `fd`, keeping the errno that explains the failure.
inline int Refuse(int fd, int error) {
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace detail

inline int OpenRegularFile(const char* path, int flags, mode_t mode) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    const bool truncate = (flags & O_TRUNC) != 0;
    const int fd = ::open(path, (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return detail::Refuse(fd, errno);
    if (!S_ISREG(st.st_mode))
        return detail::Refuse(fd, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return detail::Refuse(fd, errno);
    if (truncate && st.st_size != 0 && ::ftruncate(fd, 0) != 0)
        return detail::Refuse(fd, errno);
    return fd;
}

inline bool OpensForReading(const char* path) {
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

inline std::FILE* OpenRegularStream(const char* path, const char* mode) {
    int flags = 0;
    if (mode != nullptr && (std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0)) {
        flags = O_RDONLY;
    } else if (mode != nullptr && (std::strcmp(mode, "w") == 0 || std::strcmp(mode, "wb") == 0)) {
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    } else {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = OpenRegularFile(path, flags);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr)
        detail::Refuse(fd, errno);
    return stream;
}

inline std::optional<std::vector<unsigned char>> ReadRegularFile(const char* path) {
    std::FILE* stream = OpenRegularStream(path, "rb");
    if (stream == nullptr)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(stream) != 0;
    const int error = errno;
    std::fclose(stream);
    if (failed) {
        errno = error; // the read's reason, not the close's
        return std::nullopt;
    }
    return bytes;
}

} // namespace platform
