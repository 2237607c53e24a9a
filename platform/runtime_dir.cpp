// The runtime folder is checked on every call rather than once: the environment
// may point elsewhere later (each test process has a folder of its own), and a
// folder that was fine may have been replaced.
#include "platform/runtime_dir.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {

namespace {

// Without a runtime folder from the session, one under the user's own home: a fixed
// name in /tmp could be made first by another local user, who would so switch the
// window channel off for this one.
std::string FallbackDir() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::filesystem::path base = (cache != nullptr && cache[0] == '/')
                                           ? std::filesystem::path(cache)
                                           : platform::HomeFolder() / ".cache";
    const std::filesystem::path parent = base / "quillon";
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    return (parent / "run").string();
}

} // namespace

std::optional<std::string> RuntimeDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string dir = (xdg != nullptr && xdg[0] == '/') ? std::string(xdg) + "/quillon" : FallbackDir();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    // lstat, so a symbolic link planted in /tmp by someone else is refused too.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        static std::once_flag warned;
        std::call_once(warned, [&] {
            std::fprintf(stderr, "%s is not a private folder of this user; windows are not shared\n",
                         dir.c_str());
        });
        return std::nullopt;
    }
    return dir;
}

} // namespace platform::detail
