#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The name of a file being written beside `destination` by process `pid`.
std::string PartPrefix(const std::string& destination, pid_t pid) {
    return destination + "." + std::to_string(pid) + "-";
}

// Opens a new file beside `destination` exclusively with `mode` (the umask applies,
// as to any new file: changing the process umask to read it would race with other
// threads); -1 when none can be made.
int CreateBeside(const std::string& destination, mode_t mode, std::string& temp) {
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Random bits make the name hard to guess; without them the counter still
        // keeps names apart within this process, and the pid across processes.
        std::uint32_t random = 0;
        if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
            random = 0;
        temp = PartPrefix(destination, ::getpid()) + std::to_string(counter++) + "-" +
               std::to_string(random) + ".part";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The pid in "<file>.<pid>-<counter>-<random>.part", or 0 when `name` is not such a
// name for `file`.
pid_t PartOwner(std::string_view name, std::string_view file) {
    constexpr std::string_view kSuffix = ".part";
    if (name.size() <= file.size() + 1 + kSuffix.size() || !name.starts_with(file) ||
        name[file.size()] != '.' || !name.ends_with(kSuffix))
        return 0;
    std::string_view rest = name.substr(file.size() + 1, name.size() - file.size() - 1 - kSuffix.size());
    long long pid = 0;
    std::size_t digits = 0;
    for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && pid < (1LL << 31); ++digits)
        pid = pid * 10 + (rest[digits] - '0');
    if (digits == 0 || digits >= rest.size() || rest[digits] != '-' || pid <= 0 || pid >= (1LL << 31))
        return 0;
    return static_cast<pid_t>(pid);
}

// Removes what saves of `destination` left behind when their process died in the
// middle (a kill, a power cut): files of this user named as CreateBeside names
// them, whose process no longer runs. A file of a live process, of another user,
// or of another name is left alone.
void RemoveStaleParts(const std::string& destination) {
    const fs::path target(destination);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string file = target.filename().string();
    if (file.empty())
        return;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t owner = PartOwner(name, file);
        if (owner == 0 || owner == ::getpid())
            continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH)
            continue; // running, or someone else's
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(it->path().c_str());
    }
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

// `path` is the file CreateBeside has just made, empty: it is not truncated, since
// on ext4 a truncation makes the close write the file out at once, which a save
// that is not to be durable does not want, and a durable one syncs anyway.
int WriteAll(const char* path, std::string_view data) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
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
                          const std::function<int(const char* path)>& write, Durability durability) {
    const bool persistent = durability == Durability::Persistent;
    if (!destination || !*destination) {
        errno = ENOENT;
        return cannotCreate;
    }
    // Only a regular file is replaced: a FIFO or a device in its place is not a file
    // the caller saved, and a folder cannot be.
    struct stat old {};
    const bool exists = ::stat(destination, &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return cannotCreate;
    }
    RemoveStaleParts(destination);
    // The new file has its final mode before it holds a byte: a file kept private
    // is never readable by others through its replacement, even after a crash. The
    // owner's write bit is added while it is filled (the fill opens it by name), and
    // the umask may take bits away from the target's, so the exact mode is set last.
    std::string temp;
    const mode_t filling = (old.st_mode & 0777) | S_IWUSR;
    const int fd = CreateBeside(destination, exists ? filling : 0666, temp);
    if (fd < 0)
        return cannotCreate;
    int result = exists && ::fchmod(fd, filling) != 0 ? cannotCreate : 0;
    if (result == 0)
        result = write(temp.c_str());
    if (result == 0 && exists && ::fchmod(fd, old.st_mode & 07777) != 0)
        result = cannotCreate;
    if (result == 0 && persistent && ::fsync(fd) != 0)
        result = cannotCreate;
    if (::close(fd) != 0 && result == 0)
        result = cannotCreate;
    if (result == 0 && std::rename(temp.c_str(), destination) != 0)
        result = cannotCreate;
    if (result != 0) {
        const int cause = errno; // the caller names it; the clean-up does not change it
        std::remove(temp.c_str());
        errno = cause;
        return result;
    }
    if (persistent)
        SyncFolderOf(destination);
    return 0;
}

bool ReplaceFileAtomically(const fs::path& destination, std::string_view data, Durability durability) {
    const auto write = [&](const char* path) { return WriteAll(path, data); };
    return ReplaceFileAtomically(destination.c_str(), 1, write, durability) == 0;
}

} // namespace platform
