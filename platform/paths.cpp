// Folders found by rule, the process's private temporary folder, and file names
// matched without case (the system's data files are named as on Windows, but may
// be stored here in any case).
#include "platform/paths.h"
#include "platform/atomic_file.h"
#include "platform/nocase.h"
#include "platform/profile.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

using ::platform::detail::EqualNoCase;
using ::platform::detail::Lower;

namespace fs = std::filesystem;

// Listing order: by name without case, ties by the exact bytes, so the order is
// the same on every machine.
bool NameLess(std::string_view x, std::string_view y) {
    const auto lower = [](char p, char q) { return Lower(p) < Lower(q); };
    if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), lower))
        return true;
    if (std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end(), lower))
        return false;
    return x < y;
}

// The names in `folder` that `keep` takes, unsorted, without "." and "..": none
// when it cannot be read. Names, not paths: a folder is listed to find a few of
// its entries, and a path made and parsed for every entry cost more than the
// listing itself.
template <class Keep> std::vector<std::string> ListNames(const fs::path& folder, Keep keep) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && keep(name))
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

std::vector<std::string> ListNames(const fs::path& folder) {
    return ListNames(folder, [](std::string_view) { return true; });
}

// Windows wildcards without case: '*' any run of characters, '?' one character.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// A bare file name that stays inside the folder it is joined to.
bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Where private temporary folders are made: $TMPDIR when it is a folder, else /tmp.
fs::path TempBase() {
    // A TMPDIR that takes no file would leave the program without its temporary
    // folder, which its drivers are decoded into: the system's own is used instead.
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp == '/') {
        std::error_code ec;
        if (fs::is_directory(tmp, ec) && ::access(tmp, W_OK | X_OK) == 0)
            return tmp;
    }
    return "/tmp";
}

// When process `pid` started, in clock ticks since boot (field 22 of its stat line);
// nothing when no such process runs.
std::optional<unsigned long long> ProcessStartTime(pid_t pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    const std::string_view line(buffer, static_cast<std::size_t>(n));
    // The command name (field 2) may hold spaces and parentheses: count from its end.
    std::size_t at = line.rfind(')');
    if (at == std::string_view::npos)
        return std::nullopt;
    for (int field = 2; field < 22; ++field) {
        at = line.find(' ', at + 1);
        if (at == std::string_view::npos)
            return std::nullopt;
    }
    unsigned long long start = 0;
    std::size_t digits = 0;
    for (std::size_t i = at + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits)
        start = start * 10 + static_cast<unsigned>(line[i] - '0');
    return digits > 0 ? std::optional(start) : std::nullopt;
}

constexpr std::string_view kTempPrefix = "quillon-";

// "quillon-<pid>-<start time>-": the process and its start time name the folder, so
// a later process can tell whether its maker still runs (a pid alone may be reused).
std::string TempFolderPrefix(pid_t pid, unsigned long long start) {
    return std::string(kTempPrefix) + std::to_string(pid) + "-" + std::to_string(start) + "-";
}

// Reads the decimal number at the front of `text` up to `end`; false when there is none.
bool TakeNumber(std::string_view& text, char end, unsigned long long& value) {
    const std::size_t stop = text.find(end);
    if (stop == 0 || stop == std::string_view::npos || stop > 20)
        return false;
    value = 0;
    for (char c : text.substr(0, stop)) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    text.remove_prefix(stop + 1);
    return true;
}

// The private temporary folder: made by the first use in a process and removed
// at exit by that same process only (a forked child makes its own when it needs
// one and never removes its parent's).
class TempFolderState {
public:
    static TempFolderState& Instance() {
        static TempFolderState state;
        return state;
    }

    fs::path Get() {
        std::lock_guard lock(m_mutex);
        struct stat st {};
        if (m_owner != ::getpid() || m_path.empty() || ::lstat(m_path.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode))
            Create();
        return m_path;
    }

    ~TempFolderState() {
        if (!m_path.empty() && m_owner == ::getpid()) {
            std::error_code ec;
            fs::remove_all(m_path, ec);
        }
    }

private:
    void Create() {
        const pid_t self = ::getpid();
        const std::string prefix = TempFolderPrefix(self, ProcessStartTime(self).value_or(0));
        std::string templ = (TempBase() / (prefix + "XXXXXX")).string();
        if (::mkdtemp(templ.data()) == nullptr) { // made with mode 0700
            m_path.clear();
            return;
        }
        m_path = templ;
        m_owner = ::getpid();
    }

    std::mutex m_mutex;
    fs::path m_path;
    pid_t m_owner = 0;
};

// Creates "<folder>/<prefix>XXXXXX<suffix>" exclusively; empty on failure.
fs::path CreateExclusive(std::string_view prefix, std::string_view suffix) {
    const fs::path folder = TempFolder();
    if (folder.empty())
        return {};
    std::string templ = (folder / (std::string(prefix) + "XXXXXX" + std::string(suffix))).string();
    const int fd = ::mkostemps(templ.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
        return {};
    ::close(fd);
    return templ;
}

} // namespace

fs::path ModuleFolder(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return {};
    fs::path module;
    if (map != nullptr && map->l_name != nullptr && *map->l_name != '\0') {
        module = map->l_name;
    } else {
        // The main program is reported by the name it was started with, which
        // need not name it from here; the kernel knows where it is.
        std::error_code ec;
        module = fs::read_symlink("/proc/self/exe", ec);
        if (ec)
            return {};
    }
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(module, ec);
    return (ec ? module : resolved).parent_path();
}

fs::path ProgramFolder() {
    static const fs::path folder = ModuleFolder(reinterpret_cast<const void*>(&ProgramFolder));
    return folder;
}

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "/";
}

fs::path LocalAppDataFolder() {
    fs::path folder;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        folder = xdg;
    else
        folder = HomeFolder() / ".local" / "share";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

fs::path TempFolder() {
    return TempFolderState::Instance().Get();
}

fs::path SystemTempFolder() {
    return TempBase();
}

namespace {

// The files ClaimSharedTempFile made, by what they were when this process last
// wrote them: a name is this process's own again only while that file stands there.
struct SharedTempFile {
    fs::path path;
    dev_t device = 0;
    ino_t inode = 0;
    // An inode number freed by a removal is soon given to the next new file: the
    // change time tells a file made in its place apart.
    struct timespec changed {};
};

std::mutex g_sharedMutex;
std::vector<SharedTempFile> g_shared;

std::optional<struct stat> StatNoFollow(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return st;
}

void Record(const fs::path& path, const struct stat& st) {
    const auto known = std::find_if(g_shared.begin(), g_shared.end(),
                                    [&](const SharedTempFile& f) { return f.path == path; });
    const SharedTempFile file{path, st.st_dev, st.st_ino, st.st_ctim};
    if (known != g_shared.end())
        *known = file;
    else
        g_shared.push_back(file);
}

} // namespace

fs::path ClaimSharedTempFile(const fs::path& name) {
    const std::lock_guard lock(g_sharedMutex);
    const fs::path leaf = name.filename();
    for (const fs::path& folder : {SystemTempFolder(), TempFolder()}) {
        if (folder.empty())
            continue;
        for (int n = 0; n < 1000; ++n) {
            const fs::path candidate =
                n == 0
                    ? folder / leaf
                    : folder / (leaf.stem().string() + "-" + std::to_string(n) + leaf.extension().string());
            const auto known = std::find_if(g_shared.begin(), g_shared.end(),
                                            [&](const SharedTempFile& f) { return f.path == candidate; });
            if (known != g_shared.end()) {
                const std::optional<struct stat> st = StatNoFollow(candidate);
                if (st && st->st_dev == known->device && st->st_ino == known->inode &&
                    st->st_ctim.tv_sec == known->changed.tv_sec &&
                    st->st_ctim.tv_nsec == known->changed.tv_nsec)
                    return candidate;
            }
            const int fd =
                ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                struct stat st {};
                ::fstat(fd, &st);
                ::close(fd);
                Record(candidate, st);
                return candidate;
            }
            if (errno != EEXIST)
                break; // the folder takes no file: the next one
        }
    }
    return {};
}

void NoteSharedTempFile(const fs::path& path) {
    const std::lock_guard lock(g_sharedMutex);
    if (const std::optional<struct stat> st = StatNoFollow(path))
        Record(path, *st);
}

bool FolderIsWritable(const fs::path& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

fs::path UserFolderOf(UserFolder kind) {
    fs::path base;
    if (kind == UserFolder::Data) {
        base = LocalAppDataFolder();
    } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        base = xdg;
    } else {
        base = HomeFolder() / ".config";
    }
    const fs::path folder = base / "Orvane" / "Quillon";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

fs::path UserWritableFile(const fs::path& programFolder, std::string_view name, UserFolder kind, bool seed) {
    const fs::path shipped = programFolder / name;
    if (FolderIsWritable(programFolder))
        return shipped;
    const fs::path folder = UserFolderOf(kind);
    const fs::path own = folder / name;
    std::error_code ec;
    if (fs::exists(own, ec) || !seed)
        return FolderIsWritable(folder) || fs::exists(own, ec) ? own : shipped;
    std::FILE* in = OpenRegularStream(shipped.c_str(), "rb");
    if (in == nullptr)
        return FolderIsWritable(folder) ? own : shipped; // nothing shipped to start from
    std::string content;
    char buffer[8192];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        content.append(buffer, n);
    const bool read = std::ferror(in) == 0;
    std::fclose(in);
    return read && ReplaceFileAtomically(own, content) ? own : shipped;
}

int RemoveStaleTempFolders() {
    const uid_t me = ::getuid();
    int removed = 0;
    // Every program's start runs this, and the shared temporary folder may hold
    // hundreds of entries: only names of this library's make become paths.
    const fs::path base = TempBase();
    const auto ours = [](std::string_view name) { return name.starts_with(kTempPrefix); };
    for (const std::string& name : ListNames(base, ours)) {
        std::string_view rest = name;
        rest.remove_prefix(kTempPrefix.size());
        unsigned long long pid = 0, start = 0;
        if (!TakeNumber(rest, '-', pid) || !TakeNumber(rest, '-', start) || rest.size() != 6 || pid == 0 ||
            pid > 0x7FFFFFFF)
            continue; // not a name this library makes (or one of before it named its maker)
        if (ProcessStartTime(static_cast<pid_t>(pid)) == start)
            continue; // its maker still runs
        // Only a real folder of this user: never another user's, never through a link.
        const fs::path folder = base / name;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me)
            continue;
        std::error_code removeError;
        if (fs::remove_all(folder, removeError) > 0 && !removeError)
            ++removed;
    }
    return removed;
}

namespace {
// At start-up: what processes of this user that were killed left behind goes now.
const int g_staleTempFolders = RemoveStaleTempFolders();
} // namespace

fs::path GetTempIniPath(std::string_view name, std::string_view prefix) {
    if (name.empty()) {
        // The name handed out is the created file itself, so nothing is left behind
        // once the caller removes it.
        return IsPlainName(std::string(prefix) + "X") ? CreateExclusive(prefix, ".ini") : fs::path();
    }
    const std::string file = std::string(name) + ".ini";
    if (!IsPlainName(file))
        return {};
    const fs::path folder = TempFolder();
    return folder.empty() ? fs::path() : folder / file;
}

fs::path CreateUniqueTempFile(std::string_view prefix) {
    return IsPlainName(std::string(prefix) + "X") ? CreateExclusive(prefix, "") : fs::path();
}

bool RemoveTempFile(const fs::path& file) {
    if (file.empty())
        return true;
    ForgetProfile(file);
    if (::unlink(file.c_str()) == 0 || errno == ENOENT)
        return true;
    struct stat st {};
    return ::lstat(file.c_str(), &st) != 0 && errno == ENOENT;
}

std::optional<fs::path> FindFileNoCase(const fs::path& folder, std::string_view name) {
    if (!IsPlainName(name))
        return std::nullopt;
    std::error_code ec;
    const fs::path exact = folder / name;
    if (fs::exists(fs::symlink_status(exact, ec)))
        return exact;
    // Of several names that differ only in case, the first in listing order, so
    // the choice is stable.
    std::optional<std::string> first;
    for (std::string& entry :
         ListNames(folder, [name](std::string_view n) { return EqualNoCase(n, name); })) {
        if (!first || NameLess(entry, *first))
            first = std::move(entry);
    }
    if (!first)
        return std::nullopt;
    return folder / *first;
}

std::vector<fs::path> GlobNoCase(const fs::path& folder, std::string_view pattern, bool includeDirs) {
    // Folder parts of the pattern are matched without case too ("WriterFW/Kestrane_*.HEX").
    fs::path where = folder;
    std::string_view leaf = pattern;
    while (true) {
        const auto slash = leaf.find('/');
        if (slash == std::string_view::npos)
            break;
        const std::string_view part = leaf.substr(0, slash);
        leaf.remove_prefix(slash + 1);
        if (part.empty() || part == ".")
            continue;
        const auto next = FindFileNoCase(where, part);
        if (!next)
            return {};
        where = *next;
    }
    if (leaf == "*.*") // Windows matches names without a dot as well
        leaf = "*";

    // The name first: only a match costs the file system a look at its kind.
    std::vector<std::string> names =
        ListNames(where, [leaf](std::string_view name) { return WildcardMatch(leaf, name); });
    std::sort(names.begin(), names.end(), NameLess);
    std::vector<fs::path> matches;
    for (const std::string& name : names) {
        fs::path entry = where / name;
        std::error_code ec;
        const auto status = fs::status(entry, ec);
        if (fs::is_regular_file(status) || (includeDirs && fs::is_directory(status)))
            matches.push_back(std::move(entry));
    }
    return matches;
}

std::vector<fs::path> ListDirectory(const fs::path& folder) {
    std::vector<std::string> names = ListNames(folder);
    std::sort(names.begin(), names.end(), NameLess);
    std::vector<fs::path> entries;
    entries.reserve(names.size());
    for (const std::string& name : names)
        entries.push_back(folder / name);
    return entries;
}

} // namespace platform
