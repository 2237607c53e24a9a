// A dolvar console session (-CON) that a case feeds one line at a time, acting on the
// writer between two lines: each line is sent once the prompt came back, and its
// output is what the session printed until the next prompt.
#pragma once

#include "DolvarProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace e2e {

class ConsoleSession {
public:
    explicit ConsoleSession(std::filesystem::path program = platform::ProgramFolder() / "dolvar") {
        int in[2];
        if (::pipe(in) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::close(in[0]);
            ::close(in[1]);
            std::freopen(m_out.c_str(), "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            const std::string path = program.string();
            ::execl(path.c_str(), path.c_str(), "-CON", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        m_in = in[1];
        m_seen = WaitForPrompt(0);
    }
    ~ConsoleSession() {
        if (m_in >= 0)
            ::close(m_in);
        if (m_pid > 0) {
            // The end of its input ends the session; one that does not end is killed.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(m_pid, SIGKILL);
                    ::waitpid(m_pid, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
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

private:
    // The end of the next prompt after `from`: a "-" that begins a line and ends the output.
    std::size_t WaitForPrompt(std::size_t from) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string all = SlurpFile(m_out);
            if (all.size() > from && all.back() == '-' && (all.size() == 1 || all[all.size() - 2] == '\n'))
                return all.size();
            if (::waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1;
                return std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::string::npos;
    }

    std::filesystem::path m_out = platform::TempFolder() / "console.out";
    pid_t m_pid = -1;
    int m_in = -1;
    std::size_t m_seen = std::string::npos;
};

} // namespace e2e
