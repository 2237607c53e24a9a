#include "writer/brisalt/core/ImageMark.h"

#include "platform/unique_fd.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brisalt {

namespace {

constexpr const char* kDefaultFolder = "/var/tmp/quillon-writers";
constexpr const char* kFolderVariable = "QUILLON_WRITER_MARKS";
constexpr std::size_t kLongestId = 40;
constexpr const char* kStartPrefix = "starting-";
// A writer's lock file: never taken away, so that whoever holds it holds the one file.
constexpr const char* kHoldPrefix = "lock-";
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

// A token no other entry of the machine has: each mark and start is a file of its own.
std::string Token(std::size_t size, std::string& cause) {
    std::array<unsigned char, 12> bytes{};
    size = std::min(size, bytes.size());
    if (::getrandom(bytes.data(), size, 0) != static_cast<ssize_t>(size)) {
        cause = std::string("getrandom: ") + std::strerror(errno);
        return {};
    }
    std::string token;
    for (std::size_t i = 0; i < size; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        token += hex;
    }
    return token;
}

// Where the kernel does not tell its boot's ID, the boot is told by the minute it began
// on the wall clock: a mark of an earlier boot must not read as asked later than every
// download of this one, which would keep it for as long as that boot ran. A clock set
// meanwhile makes this boot's marks read as another boot's: any seal then ends them.
std::string BootMinute() {
    timespec wall{};
    timespec boot{};
    if (::clock_gettime(CLOCK_REALTIME, &wall) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return {};
    // To the nanosecond before it is cut to the minute: two processes then differ only
    // when the boot began within microseconds of a whole minute.
    const auto ns = [](const timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    };
    return "m" + std::to_string((ns(wall) - ns(boot)) / 60000000000LL);
}

// The boot's ID as the kernel tells it, its dashes left out (names keep dots as the
// separator of their fields).
const std::string& BootId() {
    static const std::string id = [] {
        std::string text;
        std::ifstream("/proc/sys/kernel/random/boot_id") >> text;
        std::erase(text, '-');
        return !text.empty() && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return std::isalnum(c) != 0; })
                   ? text
                   : BootMinute();
    }();
    return id;
}

std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t dot = text.find('.', at);
        fields.push_back(text.substr(at, dot == std::string_view::npos ? dot : dot - at));
        if (dot == std::string_view::npos)
            return fields;
        at = dot + 1;
    }
}

// An entry's fields after its writer's (or start's) name: the time since boot, the
// boot, then the process (starts only) and the token.
struct EntryFields {
    AskTime asked;
    long pid = 0;
};

// What an entry's name after `base` says; an entry made before entries carried their
// time reads as asked before every download.
EntryFields ReadFields(std::string_view rest) {
    EntryFields entry;
    const std::vector<std::string_view> fields = Fields(rest);
    if (fields.size() < 3)
        return entry;
    std::uint64_t ns = 0;
    const auto [end, ec] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), ns);
    if (ec != std::errc() || end != fields[0].data() + fields[0].size())
        return entry;
    entry.asked = AskTime{std::string(fields[1]), ns};
    if (fields.size() == 4)
        std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), entry.pid);
    return entry;
}

std::string Stamp(const AskTime& asked) {
    return std::to_string(asked.ns) + "." + asked.boot;
}

// The writer's entries are named by this, alone (as before entries carried their time)
// or followed by a dot and the entry's fields.
std::string BaseOf(const std::string& writer) {
    if (writer == kAnyWriter || !PlainId(writer))
        return "any-writer";
    return "writer-" + writer;
}

// The rest of `name` after `base`'s dot, or nothing when `name` is no entry of `base`.
std::optional<std::string_view> EntryOf(std::string_view name, std::string_view base) {
    if (!name.starts_with(base))
        return std::nullopt;
    name.remove_prefix(base.size());
    if (name.empty())
        return name;
    if (name.front() != '.')
        return std::nullopt;
    name.remove_prefix(1);
    return name;
}

// Calls `each` with the name of every entry of the folder; false when it cannot be read.
template <typename Each> bool ForEachEntry(const std::filesystem::path& folder, Each&& each) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            each(name);
    }
    ::closedir(dir);
    return true;
}

} // namespace

std::filesystem::path ImageMark::MachineFolder() {
    const char* chosen = std::getenv(kFolderVariable);
    return chosen != nullptr && *chosen != '\0' ? std::filesystem::path(chosen)
                                                : std::filesystem::path(kDefaultFolder);
}

AskTime AskTime::Now() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return AskTime{BootId(), static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                                 static_cast<std::uint64_t>(now.tv_nsec)};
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

// An empty file of its own is the whole mark: creating it is one step, so a process
// stopped at any moment leaves either no mark or a whole one, and no other process's
// mark is ever the same file. It is not synced: a machine that loses power in the
// middle of a download leaves the writer's state uncertain anyway, and the writer's own
// seal is gone with its first exchange.
std::string ImageMark::Begin(const std::string& writer, const AskTime& asked) const {
    if (std::string cause = MakeFolder(); !cause.empty())
        return cause;
    std::string cause;
    const std::string token = Token(4, cause);
    if (token.empty())
        return cause;
    const std::filesystem::path path = m_folder / (BaseOf(writer) + "." + Stamp(asked) + "." + token);
    platform::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    return fd.Valid() ? std::string() : Cause("cannot mark", path);
}

std::string ImageMark::End(const std::string& writer, const AskTime& upTo) const {
    const std::string base = BaseOf(writer);
    std::string cause;
    ForEachEntry(m_folder, [&](std::string_view name) {
        const std::optional<std::string_view> rest = EntryOf(name, base);
        if (!rest || upTo.Precedes(ReadFields(*rest).asked))
            return;
        const std::filesystem::path path = m_folder / std::string(name);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT && cause.empty())
            cause = Cause("cannot unmark", path);
    });
    return cause;
}

bool ImageMark::IsOpen(const std::string& writer) const {
    const std::string base = BaseOf(writer);
    bool open = false;
    // A folder that is there but cannot be read may hold the mark.
    if (!ForEachEntry(m_folder,
                      [&](std::string_view name) { open = open || EntryOf(name, base).has_value(); }))
        return errno != ENOENT;
    return open;
}

std::string ImageMark::HoldWriter(const std::string& writer, bool& busy) {
    busy = false;
    if (m_held.contains(writer))
        return {};
    if (std::string cause = MakeFolder(); !cause.empty())
        return cause;
    const std::filesystem::path path = m_folder / (kHoldPrefix + BaseOf(writer));
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Valid())
        return Cause("cannot lock", path);
    // Every user's processes must be able to take the lock, whatever the umask.
    ::fchmod(fd.Get(), 0644);
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
        return Cause("cannot lock", path);
    }
    m_held.emplace(writer, std::move(fd));
    return {};
}

void ImageMark::ReleaseWriter(const std::string& writer) {
    m_held.erase(writer);
}

bool ImageMark::None() const {
    DIR* folder = ::opendir(m_folder.c_str());
    if (folder == nullptr)
        return errno == ENOENT;
    bool none = true;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && !name.starts_with(kHoldPrefix)) {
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
std::string ImageMark::BeginStart(const AskTime* earlier) {
    if (m_start.Valid())
        return {};
    if (std::string cause = MakeFolder(); !cause.empty())
        return cause;
    std::string cause;
    const std::string token = Token(12, cause);
    if (token.empty())
        return cause;
    const AskTime held = EarliestOwnStart();
    const AskTime asked = earlier != nullptr && earlier->Precedes(held) ? *earlier : held;
    const std::string name = Stamp(asked) + "." + std::to_string(::getpid()) + "." + token;
    const std::filesystem::path making = m_folder / (kMakingPrefix + name);
    const std::filesystem::path start = m_folder / (kStartPrefix + name);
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
    m_startAsked = asked;
    return {};
}

// Another part of this process (the console, before it loaded this library) holds its
// start locked under this process's number: no other living process has that number,
// and a dead one's start is unlocked.
AskTime ImageMark::EarliestOwnStart() const {
    AskTime earliest = AskTime::Now();
    const long self = ::getpid();
    ForEachEntry(m_folder, [&](std::string_view name) {
        if (!name.starts_with(kStartPrefix))
            return;
        const EntryFields fields = ReadFields(name.substr(std::strlen(kStartPrefix)));
        if (fields.pid != self || !fields.asked.Precedes(earliest))
            return;
        const std::filesystem::path path = m_folder / std::string(name);
        platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.Valid() && ::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            earliest = fields.asked;
    });
    return earliest;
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

ImageMark::Starts ImageMark::LookAtStarts(const AskTime* endDeadUpTo) const {
    Starts starts;
    ForEachEntry(m_folder, [&](std::string_view name) {
        if (!name.starts_with(kStartPrefix) || name == m_startName)
            return;
        const std::filesystem::path path = m_folder / std::string(name);
        platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.Valid()) {
            if (errno != ENOENT)
                starts.dead = true; // whatever stands there cannot be told from a dead start
            return;
        }
        const bool ending = endDeadUpTo != nullptr &&
                            !endDeadUpTo->Precedes(ReadFields(name.substr(std::strlen(kStartPrefix))).asked);
        if (::flock(fd.Get(), (ending ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                starts.alive = true;
            else
                starts.dead = true;
            return;
        }
        // Opened just before its process ended it: a start is removed before it is
        // unlocked, so one that no name holds any more ended whole.
        struct stat st {};
        if (::fstat(fd.Get(), &st) == 0 && st.st_nlink == 0)
            return;
        starts.dead = true;
        // Still locked here: the name is a start whose process died.
        if (ending && ::unlink(path.c_str()) == 0)
            starts.dead = false;
    });
    return starts;
}

bool ImageMark::StartInDoubt(std::chrono::milliseconds patience, const std::function<void()>& waiting) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (bool told = false;; told = true) {
        const Starts starts = LookAtStarts(nullptr);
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

void ImageMark::EndDeadStarts(const AskTime& upTo) const {
    LookAtStarts(&upTo);
}

} // namespace brisalt
