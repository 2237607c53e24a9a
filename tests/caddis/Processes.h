// Child processes for the Caddis tests: a peer that takes commands line by line,
// and the simulator daemons (tests/support/child_process.h starts them). Every
// read has a generous safety limit so that a broken peer fails the test instead of
// hanging it; no test measures time.
#pragma once

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace caddistest {

inline constexpr int kSafetyMs = 30000;

class Child {
public:
    // Starts `argv` with `env` added to (or, with an empty value, removed from) the environment.
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {}) {
        quillon_test::ChildOptions options;
        for (const auto& [k, v] : env)
            options.env.push_back(v.empty() ? k : k + "=" + v);
        auto piped = quillon_test::ChildProcess::StartPiped(argv, options);
        m_process = std::move(piped.process);
        m_in = piped.in;
        m_out = piped.out;
    }
    ~Child() {
        if (m_in >= 0)
            ::close(m_in);
        m_process.Stop();
        if (m_out >= 0)
            ::close(m_out);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_process.Pid(); }

    // One line of output, or nothing when the child ends or says nothing for too long.
    std::optional<std::string> ReadLine() {
        for (;;) {
            if (auto nl = m_buffer.find('\n'); nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, kSafetyMs) <= 0)
                return std::nullopt;
            char buf[4096];
            const ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(buf, static_cast<std::size_t>(n));
        }
    }

    void Write(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(m_in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // A command of the peer and its one-line answer.
    std::string Ask(const std::string& command) {
        Write(command);
        return ReadLine().value_or("<no answer to " + command + ">");
    }

    void Kill(int sig) { m_process.Signal(sig); }

    // Waits for the end (closing its input first, which ends a peer); the exit status or -1.
    int Wait() {
        if (m_in >= 0) {
            ::close(m_in);
            m_in = -1;
        }
        const auto end = m_process.Wait(std::chrono::milliseconds(kSafetyMs));
        if (!end)
            return -1;
        return end->Exited() ? end->Code() : 128 + end->Signal();
    }

private:
    quillon_test::ChildProcess m_process;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

// Runs a program to its end and gives what it printed.
inline std::string Capture(const std::vector<std::string>& argv, int* status = nullptr) {
    Child c(argv);
    std::string out;
    while (auto line = c.ReadLine())
        out += *line + "\n";
    const int s = c.Wait();
    if (status)
        *status = s;
    return out;
}

} // namespace caddistest
