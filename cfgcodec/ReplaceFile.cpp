#include "cfgcodec/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <unistd.h>

namespace cfgcodec {

namespace {

// Opens a new file beside `destination` exclusively; -1 when none can be made.
// The mode is given to open() so that the umask applies to it as to any new file
// (changing the process umask to read it would race with other threads).
int CreateBeside(const std::string& destination, std::string& temp) {
    static std::atomic<unsigned> counter{0};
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

} // namespace

int ReplaceFile(const char* destination, int cannotCreate,
                const std::function<int(const char* path)>& write) {
    if (!destination || !*destination)
        return cannotCreate;
    std::string temp;
    const int fd = CreateBeside(destination, temp);
    if (fd < 0)
        return cannotCreate;
    int result = write(temp.c_str());
    if (result == 0 && ::fsync(fd) != 0)
        result = cannotCreate;
    if (::close(fd) != 0 && result == 0)
        result = cannotCreate;
    if (result == 0 && std::rename(temp.c_str(), destination) != 0)
        result = cannotCreate;
    if (result != 0)
        std::remove(temp.c_str());
    return result;
}

} // namespace cfgcodec
