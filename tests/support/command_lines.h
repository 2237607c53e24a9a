// A program run for its output: what a test reads of a whole process it starts (a
// launcher, a host of the exports, a loader harness).
#pragma once

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace quillon_test {

struct CommandOutput {
    std::vector<std::string> lines; // standard output by lines, without their line ends
    int status = -1;                // as waitpid gives it; -1 when the command could not start

    bool ExitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// The lines of a program's output, and how it ended.
inline CommandOutput Lines(const ChildRun& run) {
    CommandOutput out;
    std::istringstream text(run.out);
    for (std::string line; std::getline(text, line);)
        out.lines.push_back(line);
    out.status = run.finished ? run.end.status : -1;
    return out;
}

// Runs `command` with /bin/sh and reads its standard output to the end; one that
// runs past `limit` is killed (its status then -1).
inline CommandOutput RunCommand(const std::string& command,
                                std::chrono::milliseconds limit = std::chrono::seconds(100)) {
    return Lines(ChildProcess::Capture({"/bin/sh", "-c", command}, {}, limit));
}

// Runs `argv` with `options` and reads its standard output to the end (and its
// standard error with errToOut).
inline CommandOutput RunProgram(const std::vector<std::string>& argv, const ChildOptions& options = {},
                                std::chrono::milliseconds limit = std::chrono::seconds(100)) {
    return Lines(ChildProcess::Capture(argv, options, limit));
}

// The whole output of `command` as one text, its lines ended as they came.
inline std::string CommandText(const std::string& command) {
    std::string text;
    for (const std::string& line : RunCommand(command).lines)
        text += line + "\n";
    return text;
}

// The number a program's report gives as "key=<number>"; -1 when the report has none.
inline double ReportField(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key + "=");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size() + 1);
}

} // namespace quillon_test
