// firstmark RUNS COMMAND [ARGS...]: how long a program takes from its start to its
// first entry in the writers' marks folder (a download's start), RUNS times; prints
// the median, the 90th percentile and the longest, in milliseconds. The folder is a
// fresh one that QUILLON_WRITER_MARKS names for the child; an argument "{marks}" is
// replaced by its path, so that `firstmark 50 touch {marks}/x` gives the same time
// for a program of libc alone to start and make a file. Each run is killed once its
// mark stands (or after five seconds), and the folder emptied for the next.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void Empty(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            unlink((folder + "/" + e->d_name).c_str());
    closedir(dir);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: firstmark RUNS COMMAND [ARGS...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    char folderTemplate[] = "/tmp/firstmark-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    setenv("QUILLON_WRITER_MARKS", folder.c_str(), 1);
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (const std::size_t at = a.find("{marks}"); at != std::string::npos)
            a.replace(at, 7, folder);
        args.push_back(a);
    }
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const int watch = inotify_init1(IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) {
            std::perror("inotify");
            return 1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const double start = NowMs();
        const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            std::fprintf(stderr, "firstmark: %s: %s\n", argp[0], std::strerror(spawned));
            return 1;
        }
        pollfd marked{.fd = watch, .events = POLLIN, .revents = 0};
        const bool seen = poll(&marked, 1, 5000) == 1;
        const double took = NowMs() - start;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(watch);
        Empty(folder);
        if (seen)
            times.push_back(took);
    }
    rmdir(folder.c_str());
    if (times.empty()) {
        std::fprintf(stderr, "firstmark: no run made a mark\n");
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("runs %zu of %d: median %.1f ms, 90%% %.1f ms, longest %.1f ms\n", times.size(), runs,
                times[times.size() / 2], times[times.size() * 9 / 10], times.back());
    return 0;
}
