// One dolvar run as a script makes it: its own process, no terminal, standard
// output and standard error captured, from a chosen current folder.
#pragma once

#include "platform/paths.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

struct DolvarRun {
    int status = -1; // the exit status; -1 for a signal, -2 for a run that had to be killed
    std::string out;
    std::string err;
};

inline std::string SlurpFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the program folder's dolvar with `args` in `folder` (empty: this process's own).
inline DolvarRun RunDolvar(std::vector<std::string> args, const std::filesystem::path& folder = {}) {
    namespace fs = std::filesystem;
    const fs::path dolvar = platform::ProgramFolder() / "dolvar";
    const fs::path out = platform::TempFolder() / "dolvar.out";
    const fs::path err = platform::TempFolder() / "dolvar.err";
    // The window-less object keeps the record's buffers to the end of the process by
    // design, in a packed record where a leak checker does not look for them.
    const fs::path suppressions = platform::TempFolder() / "dolvar.lsan";
    std::ofstream(suppressions) << "leak:mainui::NewRecordBuffer\nleak:smart::NewBlockCopy\n";
    std::vector<char*> argv{const_cast<char*>(dolvar.c_str())};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string lsan = "suppressions=" + suppressions.string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("LSAN_OPTIONS", lsan.c_str(), 1);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        std::freopen("/dev/null", "r", stdin);
        ::execv(dolvar.c_str(), argv.data());
        ::_exit(127);
    }
    DolvarRun r;
    // A generous bound: a run that hangs is killed and reported as such.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            r.status = -2;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (r.status != -2)
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = SlurpFile(out);
    r.err = SlurpFile(err);
    return r;
}

} // namespace e2e
