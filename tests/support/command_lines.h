// A program run through the shell for its output: what a test reads of a whole
// process it starts (a launcher, a host of the exports, a loader harness).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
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

} // namespace quillon_test
