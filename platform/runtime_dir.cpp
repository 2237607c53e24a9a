// The runtime folder is checked on every call rather than once: the environment
// may point elsewhere later (each test process has a folder of its own), and a
// folder that was fine may have been replaced.
#include "platform/runtime_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {

std::optional<std::string> RuntimeDir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string dir = (xdg != nullptr && xdg[0] == '/') ? std::string(xdg) + "/quillon"
                                                        : "/tmp/quillon-" + std::to_string(::getuid());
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
