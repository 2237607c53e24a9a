#include "writer/brisalt/core/ImageMark.h"

#include "platform/unique_fd.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace brisalt {

namespace {

constexpr const char* kDefaultFolder = "/var/tmp/quillon-writers";
constexpr const char* kFolderVariable = "QUILLON_WRITER_MARKS";
constexpr std::size_t kLongestId = 40;
constexpr const char* kStartPrefix = "starting-";
// A start is made under this name and renamed into place once its process holds its
// lock: a start visible under its own name is held by a live process or by none.
constexpr const char* kMakingPrefix = ".making-";
constexpr auto kStartLook = std::chrono::milliseconds(10);

std::string Cause(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// An ID names a file only when it is a plain word: anything else (a listed ID with a
// path in it) cannot be a writer's, which reports digits, and is kept as every writer.
bool PlainId(const std::string& id) {
    return !id.empty() && id.size() <= kLongestId &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// A token no other start of the machine has: its process's start is its own file.
std::string StartToken(std::string& cause) {
    std::array<unsigned char, 12> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        cause = std::string("getrandom: ") + std::strerror(errno);
        return {};
    }
    std::string token;
    for (const unsigned char b : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    return token;
}

} // namespace

std::filesystem::path ImageMark::MachineFolder() {
    const char* chosen = std::getenv(kFolderVariable);
    return chosen != nullptr && *chosen != '\0' ? std::filesystem::path(chosen)
                                                : std::filesystem::path(kDefaultFolder);
}

std::filesystem::path ImageMark::PathOf(const std::string& writer) const {
    if (writer == kAnyWriter || !PlainId(writer))
        return m_folder / "any-writer";
    return m_folder / ("writer-" + writer);
}

// Every user's processes share the folder: one user's sealed download must end the mark
// another user's broken one left, so it is open to all and has no sticky bit. A folder
// that is already there is taken as it is.
std::string ImageMark::MakeFolder() const {
    if (::mkdir(m_folder.c_str(), 0777) == 0) {
        // The process's umask takes bits away from mkdir's mode; the folder needs them all.
        if (::chmod(m_folder.c_str(), 0777) != 0)
            return Cause("cannot open to every user", m_folder);
        return {};
    }
    if (errno == EEXIST)
        return {};
    if (errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(m_folder.parent_path(), ec);
        if (!ec && ::mkdir(m_folder.c_str(), 0777) == 0)
            return ::chmod(m_folder.c_str(), 0777) == 0 ? std::string()
                                                        : Cause("cannot open to every user", m_folder);
        if (errno == EEXIST)
            return {};
    }
    return Cause("cannot make", m_folder);
}

// An empty file is the whole mark: creating it is one step, so a process stopped at
// any moment leaves either no mark or a whole one. It is not synced: a machine that
// loses power in the middle of a download leaves the writer's state uncertain anyway,
// and the writer's own seal is gone with its first exchange.
std::string ImageMark::Begin(const std::string& writer) const {
    if (std::string cause = MakeFolder(); !cause.empty())
        return cause;
    const std::filesystem::path path = PathOf(writer);
    platform::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    // Whatever stands there under the name (a link, a folder) marks the writer already.
    if (fd.Valid() || IsOpen(writer))
        return {};
    return Cause("cannot mark", path);
}

std::string ImageMark::End(const std::string& writer) const {
    const std::filesystem::path path = PathOf(writer);
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return {};
    return Cause("cannot unmark", path);
}

bool ImageMark::IsOpen(const std::string& writer) const {
    struct stat st {};
    return ::lstat(PathOf(writer).c_str(), &st) == 0;
}

bool ImageMark::None() const {
    DIR* folder = ::opendir(m_folder.c_str());
    if (folder == nullptr)
        return errno == ENOENT;
    bool none = true;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            none = false;
            break;
        }
    }
    ::closedir(folder);
    return none;
}

// The lock is taken before the start shows under its name, and it is given up only
// after the name is gone (or by the process's death): whoever finds the name unlocked
// knows that its process died before it knew its writer.
std::string ImageMark::BeginStart() {
    if (m_start.Valid())
        return {};
    if (std::string cause = MakeFolder(); !cause.empty())
        return cause;
    std::string cause;
    const std::string token = StartToken(cause);
    if (token.empty())
        return cause;
    const std::filesystem::path making = m_folder / (kMakingPrefix + token);
    const std::filesystem::path start = m_folder / (kStartPrefix + token);
    platform::UniqueFd fd(::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Valid())
        return Cause("cannot mark", making);
    // Every user's processes must be able to look at the lock, whatever the umask.
    if (::fchmod(fd.Get(), 0644) != 0 || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 ||
        ::rename(making.c_str(), start.c_str()) != 0) {
        const std::string failed = Cause("cannot mark", start);
        ::unlink(making.c_str());
        return failed;
    }
    m_start = std::move(fd);
    m_startName = start.filename().string();
    return {};
}

std::string ImageMark::EndStart() {
    if (!m_start.Valid())
        return {};
    const std::filesystem::path start = m_folder / m_startName;
    std::string cause;
    if (::unlink(start.c_str()) != 0 && errno != ENOENT)
        cause = Cause("cannot unmark", start);
    // Unlocked only now: the name must never be seen unlocked while this process lives.
    m_start.Reset();
    m_startName.clear();
    return cause;
}

ImageMark::Starts ImageMark::LookAtStarts(bool endDead) const {
    Starts starts;
    DIR* folder = ::opendir(m_folder.c_str());
    if (folder == nullptr)
        return starts;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (!name.starts_with(kStartPrefix) || name == m_startName)
            continue;
        const std::filesystem::path path = m_folder / name;
        platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.Valid()) {
            if (errno != ENOENT)
                starts.dead = true; // whatever stands there cannot be told from a dead start
            continue;
        }
        if (::flock(fd.Get(), (endDead ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                starts.alive = true;
            else
                starts.dead = true;
            continue;
        }
        starts.dead = true;
        // Still locked here: the name is a start whose process died.
        if (endDead && ::unlink(path.c_str()) == 0)
            starts.dead = false;
    }
    ::closedir(folder);
    return starts;
}

bool ImageMark::StartInDoubt(std::chrono::milliseconds patience, const std::function<void()>& waiting) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (bool told = false;; told = true) {
        const Starts starts = LookAtStarts(false);
        if (starts.dead)
            return true;
        if (!starts.alive)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return true;
        if (!told)
            waiting();
        std::this_thread::sleep_for(kStartLook);
    }
}

void ImageMark::EndDeadStarts() const {
    LookAtStarts(true);
}

} // namespace brisalt
