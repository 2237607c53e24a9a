#include "writer/brisalt/core/ImageMark.h"

#include "platform/unique_fd.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisalt {

namespace {

constexpr const char* kDefaultFolder = "/var/tmp/quillon-writers";
constexpr const char* kFolderVariable = "QUILLON_WRITER_MARKS";
constexpr std::size_t kLongestId = 40;

std::string Cause(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// An ID names a file only when it is a plain word: anything else (a listed ID with a
// path in it) cannot be a writer's, which reports digits, and is kept as every writer.
bool PlainId(const std::string& id) {
    return !id.empty() && id.size() <= kLongestId &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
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

} // namespace brisalt
