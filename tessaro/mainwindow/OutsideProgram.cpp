#include "tessaro/mainwindow/OutsideProgram.h"

#include "platform/spawn.h"

#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mainui {

namespace {

std::mutex g_launcherLock;
OutsideProgramLauncher g_launcher;

// Waits for the process to end. The platform reaps its children itself, so the
// wait watches a process descriptor taken right after the start: it becomes
// readable when the process ends, whoever collects its status.
std::function<void()> ProcessWaiter(int pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        // ESRCH: it has already ended and been collected. Anything else: the
        // system cannot watch it, so the caller must not hang on it either.
        return [] {};
    }
    return [fd] {
        pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(fd);
    };
}

OutsideProcess SpawnAndWatch(const std::string& program, const std::vector<std::string>& args) {
    const platform::SpawnResult spawned = platform::SpawnProgram(program, args);
    OutsideProcess process;
    process.started = spawned.started;
    process.error = spawned.error;
    if (spawned.started) {
        process.wait = ProcessWaiter(spawned.pid);
    }
    return process;
}

} // namespace

OutsideProgramLauncher SetOutsideProgramLauncher(OutsideProgramLauncher launcher) {
    std::lock_guard lock(g_launcherLock);
    std::swap(g_launcher, launcher);
    return launcher;
}

OutsideProcess StartOutsideProgram(const std::string& program, const std::vector<std::string>& args) {
    OutsideProgramLauncher launcher;
    {
        std::lock_guard lock(g_launcherLock);
        launcher = g_launcher;
    }
    OutsideProcess process = launcher ? launcher(program, args) : SpawnAndWatch(program, args);
    if (process.started && !process.wait) {
        process.wait = [] {};
    }
    return process;
}

} // namespace mainui
