// dolvar as a process of its own, as a production script starts it: from a chosen
// current folder, its standard output and error kept in files of the test's private
// folder, its input empty.
#pragma once

#include "platform/paths.h"
#include "tests/support/child_process.h"
#include "tests/support/test_program.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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
    // `name`: what its output files are called, for processes that run at once.
    explicit DolvarProcess(std::vector<std::string> args, const std::filesystem::path& folder = {},
                           std::filesystem::path program = platform::ProgramFolder() / "dolvar",
                           const std::string& input = {}, const std::string& name = "dolvar")
        : m_out(platform::TempFolder() / (name + ".out")), m_err(platform::TempFolder() / (name + ".err")),
          m_in(platform::TempFolder() / (name + ".in")) {
        if (!input.empty())
            std::ofstream(m_in, std::ios::binary) << input;
        Start(std::move(args), folder, program, input.empty() ? std::filesystem::path("/dev/null") : m_in);
    }

    // A run that reads what the case feeds it while it runs: `input.path` is a FIFO
    // whose writing end the case holds.
    struct InputFrom {
        std::filesystem::path path;
    };
    DolvarProcess(std::vector<std::string> args, const InputFrom& input)
        : m_out(platform::TempFolder() / "dolvar.out"), m_err(platform::TempFolder() / "dolvar.err"),
          m_in(input.path) {
        Start(std::move(args), {}, platform::ProgramFolder() / "dolvar", m_in);
    }

    pid_t Pid() const { return m_process.Pid(); }
    void Signal(int signal) const { m_process.Signal(signal); }
    // Whether it still runs.
    bool Running() { return m_process.Running(); }
    // What it printed so far.
    std::string Output() const { return SlurpFile(m_out); }

    // Waits for its end; one that runs past `limit` is killed and reported as such.
    DolvarRun Finish(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        DolvarRun r;
        if (const auto end = m_process.Wait(limit)) {
            r.status = end->Code();
            r.signal = end->Signal();
        } else {
            m_process.Stop();
            r.status = -2;
        }
        r.out = SlurpFile(m_out);
        r.err = SlurpFile(m_err);
        return r;
    }

private:
    void Start(std::vector<std::string> args, const std::filesystem::path& folder,
               const std::filesystem::path& program, const std::filesystem::path& in) {
        args.insert(args.begin(), program.string());
        quillon_test::ChildOptions options;
        options.env = {std::string("LSAN_OPTIONS=suppressions=") + QUILLON_DOLVAR_LSAN};
        options.folder = folder;
        options.in = in;
        options.out = m_out;
        options.err = m_err;
        m_process = quillon_test::ChildProcess::Start(args, options);
    }

    std::filesystem::path m_out;
    std::filesystem::path m_err;
    std::filesystem::path m_in;
    quillon_test::ChildProcess m_process;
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

// Later dolvar processes of the case run as another user of the same machine: a home
// and every XDG folder of their own, the machine's marks shared.
inline void RunAsAnotherUser() {
    quillon_test::UseUserFolders(platform::TempFolder() / "another-user");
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
// The sample downloaded, then programmed into the chip by the console.
inline void DownloadAndProgramSample() {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const DolvarRun run = RunDolvar({"-P"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
}

} // namespace e2e
