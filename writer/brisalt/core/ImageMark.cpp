#include "writer/brisalt/core/ImageMark.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisalt {

namespace {

std::string Cause(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

} // namespace

std::filesystem::path ImageMark::PathOf(int writer) const {
    return m_folder / ("UnfinishedImage" + std::to_string(writer));
}

// An empty file is the whole mark: creating it is one step, so a process stopped at
// any moment leaves either no mark or a whole one. It is not synced: a machine that
// loses power in the middle of a download leaves the writer's state uncertain anyway.
std::string ImageMark::Begin(int writer) const {
    const std::filesystem::path path = PathOf(writer);
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    return fd.Valid() ? std::string() : Cause("cannot mark", path);
}

std::string ImageMark::End(int writer) const {
    const std::filesystem::path path = PathOf(writer);
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? std::string() : Cause("cannot unmark", path);
}

bool ImageMark::IsOpen(int writer) const {
    struct stat st {};
    return ::lstat(PathOf(writer).c_str(), &st) == 0;
}

} // namespace brisalt
