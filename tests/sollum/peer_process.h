// Starts a program as a child process (tests/support/child_process.h) and waits
// for its "ready" line; kills it at the end of the test.
#pragma once

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace sollum::test {

class PeerProcess {
public:
    // Runs `program` with `args`; with `waitReady`, returns once it printed "ready".
    void Start(const std::string& program, std::vector<std::string> args, bool waitReady = true) {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        args.insert(args.begin(), program);
        m_process = quillon_test::ChildProcess::Start(args, {.fds = {{out[1], STDOUT_FILENO}}});
        ::close(out[1]);
        const std::string line =
            waitReady ? quillon_test::ReadLine(out[0], std::chrono::seconds(60)) : "ready";
        ::close(out[0]);
        ASSERT_GT(m_process.Pid(), 0);
        ASSERT_EQ(line, "ready");
    }

    // The exit status, or 128 + the signal that ended it; -1 when it runs on.
    int Wait() {
        const auto end = m_process.Wait(std::chrono::seconds(60));
        if (!end) {
            return -1;
        }
        return end->Exited() ? end->Code() : 128 + end->Signal();
    }

    void Kill() { m_process.Stop(); }

private:
    quillon_test::ChildProcess m_process;
};

} // namespace sollum::test
