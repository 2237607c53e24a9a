// What a dead program left behind, for a case that made itself the parent its
// orphans fall to (prctl PR_SET_CHILD_SUBREAPER): the processes below a process, and
// the reaping of everything that fell here.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillon_test {

struct SeenProcess {
    std::string name;    // its command name
    std::string command; // its arguments, blank-separated
};

// Every process below `pid`, by the children each thread of each one started.
inline std::map<pid_t, SeenProcess> Descendants(pid_t pid) {
    const auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::map<pid_t, SeenProcess> found;
    std::vector<pid_t> open{pid};
    while (!open.empty()) {
        const pid_t parent = open.back();
        open.pop_back();
        std::error_code ec;
        const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
            std::ifstream list(task.path() / "children");
            for (pid_t child; list >> child;) {
                if (found.count(child) != 0)
                    continue;
                SeenProcess& p = found[child];
                std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
                std::getline(comm, p.name);
                p.command = slurp("/proc/" + std::to_string(child) + "/cmdline");
                std::replace(p.command.begin(), p.command.end(), '\0', ' ');
                open.push_back(child);
            }
        }
    }
    return found;
}

// Reaps this process's children until none is left, each one's wait status by its
// id. One that still runs after `bound` fails the case, named as running on after
// `dead` died, and is killed and reaped.
inline std::map<pid_t, int> ReapOrphans(std::chrono::steady_clock::duration bound, const std::string& dead) {
    std::map<pid_t, int> ended;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            ended[pid] = status;
            continue;
        }
        if (pid < 0 && errno == ECHILD)
            break; // none left
        if (std::chrono::steady_clock::now() > deadline) {
            for (const auto& [left, p] : Descendants(::getpid())) {
                ADD_FAILURE() << p.name << " (" << left << ": " << p.command << ") still runs after " << dead
                              << " died";
                ::kill(left, SIGKILL);
            }
            while (::waitpid(-1, nullptr, 0) > 0) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ended;
}

} // namespace quillon_test
