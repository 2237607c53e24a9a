// The console command line run as a process of its own, as a production script runs
// it: its exit status and what it printed, with a bound on the run so that a hang
// is reported instead of waited for.
#pragma once

#include "platform/paths.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// dolvar from the program folder with `args`; the child inherits the test's private
// folders and the simulator's socket.
inline DolvarRun RunDolvar(std::vector<std::string> args) {
    const std::filesystem::path dolvar = platform::ProgramFolder() / "dolvar";
    const std::filesystem::path out = platform::TempFolder() / "dolvar.out";
    const std::filesystem::path err = platform::TempFolder() / "dolvar.err";
    // Tessaro's window-less object keeps the record's buffers to the end of the
    // process by design, and the record is packed: its pointers sit where a leak
    // checker does not look for them. Those two allocators are not leaks here.
    const std::filesystem::path suppressions = platform::TempFolder() / "dolvar.lsan";
    std::ofstream(suppressions) << "leak:mainui::NewRecordBuffer\nleak:smart::NewBlockCopy\n";
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("LSAN_OPTIONS", ("suppressions=" + suppressions.string()).c_str(), 1);
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        std::freopen("/dev/null", "r", stdin);
        std::vector<char*> argv{const_cast<char*>(dolvar.c_str())};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(dolvar.c_str(), argv.data());
        ::_exit(127);
    }
    DolvarRun r;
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
