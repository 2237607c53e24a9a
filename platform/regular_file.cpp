/*
 * Opens a path only when the open descriptor is a regular file, and wraps it in a stdio stream for
 * the modes "r", "rb", "w" and "wb". OpenRegularStream maps the mode to open flags and goes
 * through OpenRegularFile. Refuse closes a rejected descriptor and restores the errno that
 * explains the rejection.
 */
#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes `fd`, keeping the errno that explains the failure.
int Refuse(int fd, int error) {
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

int OpenRegularFile(const char* path, int flags, mode_t mode) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    const bool truncate = (flags & O_TRUNC) != 0;
    // O_TRUNC is held back until fstat has shown a regular file, so a refused object is never
    // truncated. O_NONBLOCK keeps the open of a FIFO from waiting.
    const int fd = ::open(path, (flags & ~O_TRUNC) | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Refuse(fd, errno);
    if (!S_ISREG(st.st_mode))
        return Refuse(fd, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return Refuse(fd, errno);
    if (truncate && ::ftruncate(fd, 0) != 0)
        return Refuse(fd, errno);
    return fd;
}

std::FILE* OpenRegularStream(const char* path, const char* mode) {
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
    // If fdopen fails, the descriptor is closed here and fdopen's errno is kept.
    std::FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr)
        Refuse(fd, errno);
    return stream;
}

} // namespace platform
