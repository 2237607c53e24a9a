// A dolvar console session (-CON) that a case feeds one line at a time, acting on the
// writer between two lines: each line is sent once the prompt came back, and its
// output is what the session printed until the next prompt.
#pragma once

#include "DolvarProcess.h"
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace e2e {

class ConsoleSession {
public:
    explicit ConsoleSession(std::filesystem::path program = platform::ProgramFolder() / "dolvar") {
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return;
        m_process = quillon_test::ChildProcess::Start(
            {program.string(), "-CON"}, {.out = m_out, .err = "/dev/null", .fds = {{in[0], STDIN_FILENO}}});
        ::close(in[0]);
        m_in = in[1];
        m_seen = WaitForPrompt(0);
    }
    ~ConsoleSession() {
        // The end of its input ends the session; one that does not end is killed.
        if (m_in >= 0)
            ::close(m_in);
        if (!m_process.Wait(std::chrono::seconds(10)))
            m_process.Stop();
    }
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    bool Started() const { return m_seen != std::string::npos; }

    // The line's output, up to the prompt that followed it; what came so far when no
    // prompt came within the limit.
    std::string Line(const std::string& line) {
        const std::string text = line + "\n";
        if (m_in < 0 || ::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return "(the session took no input)";
        const std::size_t from = m_seen;
        m_seen = WaitForPrompt(m_seen);
        const std::string all = SlurpFile(m_out);
        return all.substr(std::min(from, all.size()),
                          m_seen == std::string::npos ? std::string::npos : m_seen - from);
    }

    // Sends a line without waiting for its prompt: for a line the case stops midway.
    bool Send(const std::string& line) {
        const std::string text = line + "\n";
        return m_in >= 0 && ::write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void Signal(int signal) const { m_process.Signal(signal); }
    // What the session printed so far.
    std::string Output() const { return SlurpFile(m_out); }

private:
    // The end of the next prompt after `from`: a "-" that begins a line and ends the output.
    std::size_t WaitForPrompt(std::size_t from) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string all = SlurpFile(m_out);
            if (all.size() > from && all.back() == '-' && (all.size() == 1 || all[all.size() - 2] == '\n'))
                return all.size();
            if (!m_process.Running())
                return std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::string::npos;
    }

    std::filesystem::path m_out = platform::TempFolder() / "console.out";
    quillon_test::ChildProcess m_process;
    int m_in = -1;
    std::size_t m_seen = std::string::npos;
};

} // namespace e2e
