// INI files read the way the Windows profile functions read them. Every file is
// parsed once into hash maps and served from a process-wide cache; a read costs a
// stat() and two look-ups. The cache entry is checked against the file's identity,
// size and nanosecond time stamps on every read, so an edit made behind our back
// (by another process or an editor) is seen by the next read. Inside a batch of
// reads (ProfileReadBatch) the check is made once per file, and a read is only
// look-ups.
#include "platform/profile.h"
#include "platform/atomic_file.h"
#include "platform/nocase.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

using ::platform::detail::EqualNoCase;
using ::platform::detail::Lower;

namespace fs = std::filesystem;

constexpr std::string_view kBlanks = " \t\r\n\v\f\x1a";

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Case-insensitive hashing that also accepts string_view keys, so a look-up
// allocates nothing.
struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        std::size_t h = 14695981039346656037ull;
        for (char c : s) {
            h ^= static_cast<unsigned char>(Lower(c));
            h *= 1099511628211ull;
        }
        return h;
    }
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualNoCase(a, b); }
};

// One line of an INI file as the profile functions see it.
enum class LineKind { Blank, Comment, Section, Entry };
struct Line {
    LineKind kind = LineKind::Blank;
    std::string_view name;                 // section name or key
    std::optional<std::string_view> value; // entries without '=' have none
};

Line Classify(std::string_view raw) {
    const std::string_view t = Trim(raw);
    if (t.empty())
        return {};
    if (t.front() == ';')
        return {LineKind::Comment, {}, {}};
    if (t.front() == '[') {
        const auto close = t.rfind(']');
        if (close != std::string_view::npos && close > 0)
            return {LineKind::Section, Trim(t.substr(1, close - 1)), {}};
    }
    const auto eq = t.find('=');
    if (eq == std::string_view::npos)
        return {LineKind::Entry, t, std::nullopt};
    return {LineKind::Entry, Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

// One line of the file with the line end that closed it (empty for a last line
// without one). CR, LF and CRLF each end a line: files edited on any system read
// alike, and a writer can keep each line's own end.
struct RawLine {
    std::string_view text;
    std::string_view eol;
};

std::vector<RawLine> SplitLines(std::string_view text) {
    std::vector<RawLine> lines;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty()) {
        // Two memchr scans rather than a search for either character: a driver copy
        // is hundreds of kilobytes, read at every start.
        const void* lf = std::memchr(text.data(), '\n', text.size());
        const std::size_t lfAt =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
        const void* cr = std::memchr(text.data(), '\r', lfAt);
        const std::size_t end = cr   ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data())
                                : lf ? lfAt
                                     : std::string_view::npos;
        if (end == std::string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        const std::size_t eolLen =
            text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
        lines.push_back({text.substr(0, end), text.substr(end, eolLen)});
        text.remove_prefix(end + eolLen);
    }
    return lines;
}

// What tells one version of a file from another.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Names and values are views into the file's text, which the parsed file owns:
// a driver copy of thousands of lines is parsed without an allocation per line.
template <class V> using NoCaseViewMap = std::unordered_map<std::string_view, V, NoCaseHash, NoCaseEqual>;

struct Entry {
    std::string_view key;
    std::optional<std::string_view> value;
};

struct Section {
    std::string_view name;
    std::vector<Entry> entries;          // file order, duplicates included
    NoCaseViewMap<std::size_t> firstKey; // key -> index of its first entry
};

struct ParsedFile {
    FileStamp stamp;
    std::string text;
    std::vector<Section> sections;    // first of each name only
    NoCaseViewMap<std::size_t> index; // section name -> position in sections

    const Section* Find(std::string_view name) const {
        const auto it = index.find(Trim(name));
        return it == index.end() ? nullptr : &sections[it->second];
    }
};

std::shared_ptr<const ParsedFile> Parse(std::string text, const FileStamp& stamp) {
    auto file = std::make_shared<ParsedFile>();
    file->stamp = stamp;
    file->text = std::move(text);   // the views below are taken from the text in its final place
    std::size_t current = SIZE_MAX; // none before the first section and inside a duplicate one
    for (const RawLine& raw : SplitLines(file->text)) {
        const Line line = Classify(raw.text);
        if (line.kind == LineKind::Section) {
            if (file->index.contains(line.name)) {
                current = SIZE_MAX; // the first section of a name wins
                continue;
            }
            current = file->sections.size();
            file->index.emplace(line.name, current);
            file->sections.push_back(Section{line.name, {}, {}});
        } else if (line.kind == LineKind::Entry && current != SIZE_MAX) {
            Section& section = file->sections[current];
            section.firstKey.try_emplace(line.name, section.entries.size());
            section.entries.push_back(Entry{line.name, line.value});
        }
    }
    return file;
}

// A regular file's content with the stamp of the version read. The file is opened
// through OpenRegularFile, the one guard of every data-file read: a FIFO or a
// device put where an INI file belongs would otherwise hang the reader (and a
// writer holding the folder lock with it). nullopt when the file cannot be read
// or is no regular file; errno tells which (ENOENT for a missing file).
struct FileText {
    FileStamp stamp;
    std::string text;
};

std::optional<FileText> ReadProfileText(const std::string& path) {
    platform::UniqueFd fd(platform::OpenRegularFile(path.c_str(), O_RDONLY));
    if (!fd.Valid())
        return std::nullopt;
    // Every failure below keeps the errno that explains it past the close.
    const auto fail = [&fd] {
        const int saved = errno;
        fd.Reset();
        errno = saved;
        return std::nullopt;
    };
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return fail();
    FileText out{FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}, {}};
    out.text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    for (;;) {
        // Once the size the file had is read, the end is looked for in a small buffer
        // of its own: growing the text to look for it would copy and clear it at every
        // read, for a file that grows while we read it only now and then.
        char more[512];
        const bool full = have == out.text.size();
        const ssize_t n = full ? ::read(fd.Get(), more, sizeof more)
                               : ::read(fd.Get(), out.text.data() + have, out.text.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail();
        if (n == 0)
            break;
        if (full)
            out.text.append(more, static_cast<std::size_t>(n));
        have += static_cast<std::size_t>(n);
    }
    out.text.resize(have); // a file that shrank while we read it
    return out;
}

std::string CacheKey(const fs::path& file) {
    std::error_code ec;
    fs::path p = file.is_absolute() ? file : fs::absolute(file, ec);
    if (ec)
        p = file;
    return p.lexically_normal().string();
}

// Every write, forget and flush in this process moves the generation on, so a
// batch of reads (below) never serves a version this process has replaced.
std::atomic<std::uint64_t> g_generation{0};

// The files a batch of reads on this thread has already checked against the disk.
struct ReadBatch {
    int depth = 0;
    std::uint64_t generation = 0;
    std::unordered_map<std::string, std::shared_ptr<const ParsedFile>> checked; // null: missing
};
thread_local ReadBatch t_batch;

// The process-wide cache of parsed files. Profiles are read from worker threads
// as well as the user-interface thread.
class ProfileCache {
public:
    static ProfileCache& Instance() {
        static ProfileCache cache;
        return cache;
    }

    // The parsed file, or null when it does not exist or cannot be read. Inside a
    // batch a file checked once is served without asking the disk again.
    std::shared_ptr<const ParsedFile> Get(const fs::path& file) {
        if (t_batch.depth == 0)
            return GetChecked(file);
        const auto generation = g_generation.load(std::memory_order_acquire);
        if (t_batch.generation != generation) {
            t_batch.checked.clear();
            t_batch.generation = generation;
        }
        const auto it = t_batch.checked.find(file.native());
        if (it != t_batch.checked.end())
            return it->second;
        auto parsed = GetChecked(file);
        t_batch.checked.emplace(file.native(), parsed);
        return parsed;
    }

    void Forget(const std::string& key) {
        std::unique_lock lock(m_mutex);
        m_files.erase(key);
        g_generation.fetch_add(1, std::memory_order_release);
    }

    // Drops every spelling of a file that was just replaced, so that a later file
    // given the same inode number can never pass for it.
    void Forget(const FileStamp& replaced) {
        std::unique_lock lock(m_mutex);
        std::erase_if(m_files, [&](const auto& kv) {
            return kv.second.file->stamp.dev == replaced.dev && kv.second.file->stamp.ino == replaced.ino;
        });
        g_generation.fetch_add(1, std::memory_order_release);
    }

    void Clear() {
        std::unique_lock lock(m_mutex);
        m_files.clear();
        g_generation.fetch_add(1, std::memory_order_release);
    }

private:
    // Temporary INI copies come and go by the hundred; keep the cache bounded.
    static constexpr std::size_t kMaxFiles = 64;

    struct Slot {
        std::shared_ptr<const ParsedFile> file;
        std::uint64_t sequence = 0;
    };

    // The cached file after a stat() has shown it unchanged, else parsed anew.
    std::shared_ptr<const ParsedFile> GetChecked(const fs::path& file) {
        const std::string key = CacheKey(file);
        const auto stamp = StampOf(key);
        if (!stamp) {
            ForgetQuietly(key);
            return nullptr;
        }
        {
            std::shared_lock lock(m_mutex);
            const auto it = m_files.find(key);
            if (it != m_files.end() && it->second.file->stamp == *stamp)
                return it->second.file;
        }
        auto read = ReadProfileText(key);
        if (!read)
            return nullptr;
        auto parsed = Parse(std::move(read->text), read->stamp);
        std::unique_lock lock(m_mutex);
        if (m_files.size() >= kMaxFiles && !m_files.contains(key))
            EvictLocked();
        m_files[key] = Slot{parsed, ++m_sequence};
        return parsed;
    }

    // A file found missing leaves the cache without disturbing batches: they
    // would only find it missing again.
    void ForgetQuietly(const std::string& key) {
        std::unique_lock lock(m_mutex);
        m_files.erase(key);
    }

    void EvictLocked() {
        std::erase_if(m_files, [](const auto& kv) {
            const auto stamp = StampOf(kv.first);
            return !stamp || !(*stamp == kv.second.file->stamp);
        });
        if (m_files.size() < kMaxFiles)
            return;
        const auto oldest =
            std::min_element(m_files.begin(), m_files.end(), [](const auto& a, const auto& b) {
                return a.second.sequence < b.second.sequence;
            });
        m_files.erase(oldest);
    }

    std::shared_mutex m_mutex;
    std::unordered_map<std::string, Slot> m_files;
    std::uint64_t m_sequence = 0;
};

// One pair of matching quotes around a value is not part of it.
std::string_view StripQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Windows cuts trailing blanks off the default (and only off the default).
std::string_view DefaultValue(std::string_view def) {
    while (!def.empty() && def.back() == ' ')
        def.remove_suffix(1);
    return def;
}

std::optional<std::string_view> Lookup(const ParsedFile* file, std::string_view section,
                                       std::string_view key) {
    if (file == nullptr)
        return std::nullopt;
    const Section* s = file->Find(section);
    if (s == nullptr)
        return std::nullopt;
    const auto it = s->firstKey.find(Trim(key));
    if (it == s->firstKey.end())
        return std::nullopt;
    const auto& value = s->entries[it->second].value;
    if (!value)
        return std::nullopt;
    return StripQuotes(*value);
}

// ---- writing -------------------------------------------------------------

std::mutex& WriteMutex() {
    static std::mutex m;
    return m;
}

// Serialises the read-edit-replace of writers in every process: a writer that read
// the version another was replacing would drop that one's change. The lock is on
// the folder, since the file itself is replaced by each write. Where the folder
// cannot be locked (a file system without flock), writes go on unserialised.
class FolderLock {
public:
    explicit FolderLock(const fs::path& file) {
        const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
        m_dir.Reset(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!m_dir.Valid())
            return;
        int r;
        do {
            r = ::flock(m_dir.Get(), LOCK_EX);
        } while (r != 0 && errno == EINTR);
    }

private:
    platform::UniqueFd m_dir; // closing it releases the lock
};

bool HasLineBreak(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Texts that would change the structure of the file are refused rather than written.
bool Writable(std::string_view section, std::optional<std::string_view> key,
              std::optional<std::string_view> value) {
    if (Trim(section).empty() || HasLineBreak(section))
        return false;
    if (key) {
        const auto k = Trim(*key);
        if (k.empty() || HasLineBreak(k) || k.find('=') != std::string_view::npos || k.front() == ';' ||
            k.front() == '[')
            return false;
    }
    return !(value && HasLineBreak(*value));
}

// The edit of one write on the file's lines; false when nothing changes.
bool Edit(std::vector<std::string>& lines, std::string_view section, std::optional<std::string_view> key,
          std::optional<std::string_view> value, std::string_view eol) {
    section = Trim(section);
    // [header, end) of every section of that name, in file order.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line line = Classify(lines[i]);
        if (line.kind != LineKind::Section)
            continue;
        if (!ranges.empty() && ranges.back().second == lines.size())
            ranges.back().second = i;
        if (EqualNoCase(line.name, section))
            ranges.emplace_back(i, lines.size());
    }

    if (!key) {
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(it->first),
                        lines.begin() + static_cast<std::ptrdiff_t>(it->second));
        return !ranges.empty();
    }

    const std::string_view k = Trim(*key);
    if (ranges.empty()) {
        if (!value)
            return false;
        if (!lines.empty() && Classify(lines.back()).kind != LineKind::Blank)
            lines.emplace_back(eol);
        lines.push_back("[" + std::string(section) + "]" + std::string(eol));
        lines.push_back(std::string(k) + "=" + std::string(*value) + std::string(eol));
        return true;
    }

    const auto [begin, end] = ranges.front();
    if (!value) {
        bool removed = false;
        for (std::size_t i = end; i-- > begin + 1;) {
            const Line line = Classify(lines[i]);
            if (line.kind == LineKind::Entry && EqualNoCase(line.name, k)) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
            }
        }
        return removed;
    }

    for (std::size_t i = begin + 1; i < end; ++i) {
        const Line line = Classify(lines[i]);
        if (line.kind == LineKind::Entry && EqualNoCase(line.name, k)) {
            const auto own = lines[i].find_last_not_of("\r\n");
            const std::string ownEol = own == std::string::npos ? std::string(eol) : lines[i].substr(own + 1);
            lines[i] = std::string(line.name) + "=" + std::string(*value) + ownEol;
            return true;
        }
    }
    std::size_t at = end;
    while (at > begin + 1 && Classify(lines[at - 1]).kind == LineKind::Blank)
        --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                 std::string(k) + "=" + std::string(*value) + std::string(eol));
    return true;
}

} // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    const std::filesystem::path& file) {
    const auto parsed = ProfileCache::Instance().Get(file);
    const auto value = Lookup(parsed.get(), section, key);
    return std::string(value ? *value : DefaultValue(def));
}

DWORD GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                              char* buffer, DWORD size, const std::filesystem::path& file) {
    if (buffer == nullptr || size == 0)
        return 0;
    const auto parsed = ProfileCache::Instance().Get(file);
    const auto value = Lookup(parsed.get(), section, key);
    const std::string_view text = value ? *value : DefaultValue(def);
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    if (n > 0) // an empty value may be a view of nothing
        std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

UINT GetPrivateProfileInt(std::string_view section, std::string_view key, INT def,
                          const std::filesystem::path& file) {
    const auto parsed = ProfileCache::Instance().Get(file);
    const auto value = Lookup(parsed.get(), section, key);
    if (!value || value->empty())
        return static_cast<UINT>(def);
    // Read as Windows reads it (RtlCharToInteger with base 0): an optional sign,
    // then "0x", "0o" or "0b" (lower case only) choose the base, else decimal;
    // reading stops at the first character that is no digit of the base.
    std::string_view v = Trim(*value);
    bool negative = false;
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    std::uint32_t base = 10;
    if (v.size() >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'o' || v[1] == 'b')) {
        base = v[1] == 'x' ? 16 : v[1] == 'o' ? 8 : 2;
        v.remove_prefix(2);
    }
    std::uint32_t result = 0; // wraps on overflow: a value too large reads modulo 2^32
    for (const char& c : v) {
        // The platform sits below the system's own digit decoder: each digit is read
        // through the standard library's, in the chosen base.
        std::uint32_t digit = 0;
        if (std::from_chars(&c, &c + 1, digit, static_cast<int>(base)).ec != std::errc())
            break;
        result = result * base + digit;
    }
    return negative ? 0u - result : result;
}

std::vector<std::string> GetPrivateProfileSection(std::string_view section,
                                                  const std::filesystem::path& file) {
    std::vector<std::string> lines;
    const auto parsed = ProfileCache::Instance().Get(file);
    const Section* s = parsed ? parsed->Find(section) : nullptr;
    if (s == nullptr)
        return lines;
    lines.reserve(s->entries.size());
    for (const Entry& e : s->entries)
        lines.push_back(e.value ? std::string(e.key) + "=" + std::string(*e.value) : std::string(e.key));
    return lines;
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::filesystem::path& file) {
    std::vector<std::string> names;
    const auto parsed = ProfileCache::Instance().Get(file);
    if (parsed)
        for (const Section& s : parsed->sections)
            names.emplace_back(s.name);
    return names;
}

bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, const std::filesystem::path& file) {
    platform::ProfileEdit edit{.section = std::string(section)};
    if (key)
        edit.key.emplace(*key);
    if (value)
        edit.value.emplace(*value);
    return platform::WritePrivateProfileStrings(std::span(&edit, 1), file);
}

namespace platform {

bool WritePrivateProfileStrings(std::span<const ProfileEdit> edits, const fs::path& file,
                                Durability durability) {
    for (const ProfileEdit& e : edits)
        if (!Writable(e.section, e.key, e.value))
            return false;
    const std::string cacheKey = CacheKey(file);
    // A link is followed, so the file it names is replaced rather than the link.
    fs::path target = cacheKey;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        target = fs::weakly_canonical(target, ec);
        if (ec)
            return false;
    }

    std::lock_guard lock(WriteMutex());
    const FolderLock folderLock(target);
    // Opened without blocking, so the folder lock is never held while waiting on a
    // FIFO or device; anything but a regular file is refused.
    std::optional<FileStamp> oldStamp;
    std::string text;
    if (auto existing = ReadProfileText(target.string())) {
        oldStamp = existing->stamp;
        text = std::move(existing->text);
    } else if (errno != ENOENT) {
        return false;
    }

    std::string bom;
    if (text.starts_with("\xEF\xBB\xBF"))
        bom = text.substr(0, 3);
    const auto raw = SplitLines(text);
    // New lines take the file's own line end (that of its first line); every
    // existing line keeps its own.
    std::string_view eol = "\n";
    for (const RawLine& l : raw)
        if (!l.eol.empty()) {
            eol = l.eol;
            break;
        }
    std::vector<std::string> lines;
    lines.reserve(raw.size());
    for (const RawLine& l : raw)
        lines.push_back(std::string(l.text) + std::string(l.eol.empty() ? eol : l.eol));
    bool edited = false;
    for (const ProfileEdit& e : edits) {
        std::optional<std::string_view> key;
        std::optional<std::string_view> value;
        if (e.key)
            key = *e.key;
        if (e.value)
            value = *e.value;
        edited = Edit(lines, e.section, key, value, eol) || edited;
    }

    std::string out = bom;
    for (const std::string& l : lines)
        out += l;
    // Values set to what they already are change nothing: the file stays as it is,
    // with no write and no flush to disk.
    if (!edited || (oldStamp && out == text))
        return true;
    const bool ok = platform::ReplaceFileAtomically(target, out, durability);
    ProfileCache::Instance().Forget(cacheKey);
    if (oldStamp)
        ProfileCache::Instance().Forget(*oldStamp);
    return ok;
}

bool WriteTempProfileString(std::string_view section, std::string_view key, std::string_view value,
                            const fs::path& file) {
    const ProfileEdit edit{
        .section = std::string(section), .key = std::string(key), .value = std::string(value)};
    return WritePrivateProfileStrings(std::span(&edit, 1), file, Durability::Temporary);
}

ProfileReadBatch::ProfileReadBatch() {
    ++t_batch.depth;
}

ProfileReadBatch::~ProfileReadBatch() {
    if (--t_batch.depth == 0)
        t_batch.checked.clear();
}

void FlushProfileCache() {
    ProfileCache::Instance().Clear();
}

void ForgetProfile(const fs::path& file) {
    ProfileCache::Instance().Forget(CacheKey(file));
}

} // namespace platform
