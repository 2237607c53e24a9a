#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Opens a new file beside `destination` exclusively; -1 when none can be made.
// The mode is given to open() so that the umask applies to it as to any new file
// (changing the process umask to read it would race with other threads).
int CreateBeside(const std::string& destination, std::string& temp) {
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Random bits make the name hard to guess; without them the counter still
        // keeps names apart within this process, and the pid across processes.
        std::uint32_t random = 0;
        if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
            random = 0;
        temp = destination + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
               std::to_string(random) + ".part";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Makes the rename itself durable; a folder that cannot be synced costs only that.
void SyncFolderOf(const char* destination) {
    const fs::path target(destination);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

int WriteAll(const char* path, std::string_view data) {
    const int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return 1;
    bool ok = true;
    while (ok && !data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    ok = ::close(fd) == 0 && ok;
    return ok ? 0 : 1;
}

} // namespace

int ReplaceFileAtomically(const char* destination, int cannotCreate,
                          const std::function<int(const char* path)>& write, bool keepMode) {
    if (!destination || !*destination)
        return cannotCreate;
    struct stat old {};
    const bool keep = keepMode && ::stat(destination, &old) == 0;
    std::string temp;
    const int fd = CreateBeside(destination, temp);
    if (fd < 0)
        return cannotCreate;
    int result = write(temp.c_str());
    if (result == 0 && keep && ::fchmod(fd, old.st_mode & 07777) != 0)
        result = cannotCreate;
    if (result == 0 && ::fsync(fd) != 0)
        result = cannotCreate;
    if (::close(fd) != 0 && result == 0)
        result = cannotCreate;
    if (result == 0 && std::rename(temp.c_str(), destination) != 0)
        result = cannotCreate;
    if (result != 0) {
        std::remove(temp.c_str());
        return result;
    }
    SyncFolderOf(destination);
    return 0;
}

bool ReplaceFileAtomically(const fs::path& destination, std::string_view data, bool keepMode) {
    return ReplaceFileAtomically(
               destination.c_str(), 1, [&](const char* path) { return WriteAll(path, data); }, keepMode) == 0;
}

} // namespace platform
