/*
 * Starts outside programs with posix_spawn and an argument vector, never through a shell.
 * SpawnProgram builds argv with the program as argv[0] and a null at the end, and changes to the
 * working folder in the child when one is given. It then hands the pid to ReapWhenDone, whose
 * detached thread waits for the child. ShellOpen runs xdg-open on a target made safe by
 * OpenerArgument.
 */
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
    // A name without '/' is looked up in PATH by posix_spawnp, so "xdg-open" is found, while
    // "./tool" runs as given.
    const bool searchPath = program.find('/') == std::string::npos;
    const int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                              : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawn returns the error number instead of setting errno, so rc itself gives the
        // text.
        result.error = program + ": " + std::strerror(rc);
        return result;
    }
    ReapWhenDone(pid);
    result.started = true;
    result.pid = pid;
    return result;
}

void ReapWhenDone(int pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

std::string OpenerArgument(const std::string& target) {
    // For example, "-f.txt" becomes "./-f.txt".
    return !target.empty() && target.front() == '-' ? "./" + target : target;
}

SpawnResult ShellOpen(const std::string& target) {
    if (target.empty())
        return {.error = "nothing to open"};
    return SpawnProgram("xdg-open", {OpenerArgument(target)});
}

} // namespace platform
