// The stacks of every thread of a running process, as gdb prints them: a process
// that does not answer or does not end is shown where it stands before it is killed.
#pragma once

#include "tests/support/child_process.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace quillon_test {

inline std::string StacksOf(pid_t pid) {
    const std::filesystem::path gdb = "/usr/bin/gdb";
    if (pid <= 0 || !std::filesystem::exists(gdb)) {
        return "";
    }
    return ChildProcess::Capture(
               {gdb.string(), "-nx", "-batch", "-p", std::to_string(pid), "-ex", "thread apply all bt 16"},
               {.in = "/dev/null", .errToOut = true}, std::chrono::seconds(60))
        .out;
}

} // namespace quillon_test
