// A program run through the shell for its output: what a test reads of a whole
// process it starts (a launcher, a host of the exports, a loader harness).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace quillon_test {

struct CommandOutput {
    std::vector<std::string> lines; // standard output by lines, without their line ends
    int status = -1;                // as waitpid gives it; -1 when the command could not start

    bool ExitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Runs `command` with /bin/sh and reads its standard output to the end.
inline CommandOutput RunCommand(const std::string& command) {
    CommandOutput out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run: " << command;
        return out;
    }
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
        std::string line = buffer.data();
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        out.lines.push_back(line);
    }
    out.status = ::pclose(pipe);
    return out;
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
