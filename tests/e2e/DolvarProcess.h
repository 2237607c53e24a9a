// dolvar as a process of its own, as a production script starts it: from a chosen
// current folder, its standard output and error kept in files of the test's private
// folder, its input empty.
#pragma once

#include "platform/paths.h"

#include <gtest/gtest.h>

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
    int signal = 0;  // the signal that ended it
    std::string out;
    std::string err;
};

inline std::string SlurpFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class DolvarProcess {
public:
    // `folder` empty: this process's own current folder. `program`: another copy of
    // dolvar (a program folder of a case's own).
    // `input`: what it reads from its standard input (a console session's lines).
    explicit DolvarProcess(std::vector<std::string> args, const std::filesystem::path& folder = {},
                           std::filesystem::path program = platform::ProgramFolder() / "dolvar",
                           const std::string& input = {}) {
        const std::filesystem::path dolvar = std::move(program);
        std::vector<char*> argv{const_cast<char*>(dolvar.c_str())};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string lsan = std::string("suppressions=") + QUILLON_DOLVAR_LSAN;
        const std::filesystem::path in = input.empty() ? std::filesystem::path("/dev/null") : m_in;
        if (!input.empty())
            std::ofstream(m_in, std::ios::binary) << input;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setenv("LSAN_OPTIONS", lsan.c_str(), 1);
            if (!folder.empty() && ::chdir(folder.c_str()) != 0)
                ::_exit(126);
            std::freopen(m_out.c_str(), "w", stdout);
            std::freopen(m_err.c_str(), "w", stderr);
            std::freopen(in.c_str(), "r", stdin);
            ::execv(dolvar.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~DolvarProcess() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    DolvarProcess(const DolvarProcess&) = delete;
    DolvarProcess& operator=(const DolvarProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    void Signal(int signal) const { ::kill(m_pid, signal); }

    // Waits for its end; one that runs past `limit` is killed and reported as such.
    DolvarRun Finish(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        DolvarRun r;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                r.status = -2;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_reaped = true;
        if (r.status != -2) {
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        r.out = SlurpFile(m_out);
        r.err = SlurpFile(m_err);
        return r;
    }

private:
    std::filesystem::path m_out = platform::TempFolder() / "dolvar.out";
    std::filesystem::path m_err = platform::TempFolder() / "dolvar.err";
    std::filesystem::path m_in = platform::TempFolder() / "dolvar.in";
    pid_t m_pid = -1;
    bool m_reaped = false;
};

inline DolvarRun RunDolvar(std::vector<std::string> args, const std::filesystem::path& folder,
                           std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    DolvarProcess process(std::move(args), folder);
    return process.Finish(limit);
}

inline DolvarRun RunDolvar(std::vector<std::string> args,
                           std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return RunDolvar(std::move(args), {}, limit);
}

// Later dolvar processes of the case run as a second host on the same writer would: one
// on another machine that never saw the case's downloads, so what refuses them is what
// the writer holds alone.
inline void RunAsAnotherHost() {
    const std::filesystem::path data = platform::TempFolder() / "another-host";
    std::filesystem::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // Another machine has marks of its own.
    const std::filesystem::path marks = platform::TempFolder() / "another-host-marks";
    ::setenv("QUILLON_WRITER_MARKS", marks.c_str(), 1);
}

// The shipped QZ20M8 sample, and its download by the console with the package the
// writer needs.
inline std::string SamplePath() {
    return (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
}
inline std::vector<std::string> SampleDownloadArgs() {
    return {"-D", "/F" + SamplePath(), "/K8DIP"};
}
inline void DownloadSample() {
    const DolvarRun run = RunDolvar(SampleDownloadArgs());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
}

} // namespace e2e
