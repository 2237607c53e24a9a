// rusage COMMAND [ARGS...]: runs COMMAND (searched in PATH) with its output dropped
// and prints "CPU WALL STATUS": in seconds the CPU of that process alone (user +
// system) and its wall clock from start to end, then its exit status (128 + the
// signal that ended it). It is started with posix_spawn, so nothing
// of the caller is counted against it. A shell's `time` counts the forked shell's
// own work before the exec too, the same few milliseconds for every command, which
// draws the ratio of any two commands towards 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rusage COMMAND [ARGS...]\n");
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double start = Now();
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[1], &actions, nullptr, argv + 1, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        std::fprintf(stderr, "rusage: %s: %s\n", argv[1], std::strerror(err));
        return 127;
    }
    int status = 0;
    rusage used{};
    while (::wait4(pid, &status, 0, &used) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "rusage: wait4: %s\n", std::strerror(errno));
            return 127;
        }
    }
    const double wall = Now() - start;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %.6f %d\n", Seconds(used.ru_utime) + Seconds(used.ru_stime), wall, code);
    return 0;
}
