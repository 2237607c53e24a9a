#include "platform/spawn.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

SpawnResult SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workdir) {
    SpawnResult result;
    if (program.empty()) {
        result.error = "no program given";
        return result;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workdir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    pid_t pid = -1;
    const bool searchPath = program.find('/') == std::string::npos;
    const int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                              : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = program + ": " + std::strerror(rc);
        return result;
    }
    // The caller does not wait for the program; a detached waiter reaps it so that it
    // does not linger as a zombie for the life of this process.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    result.started = true;
    result.pid = pid;
    return result;
}

SpawnResult ShellOpen(const std::string& target) {
    if (target.empty())
        return {.error = "nothing to open"};
    // xdg-open takes no "--": a relative name that begins with '-' is made a path so
    // that it cannot be read as an option.
    return SpawnProgram("xdg-open", {target.front() == '-' ? "./" + target : target});
}

} // namespace platform
