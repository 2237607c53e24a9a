// An outside host on the host interface as a process of its own (winapp_steps), in a
// program folder of the case's own beside the libraries it loads, fed one operation per
// line so that a case can act on the writer between two operations.
#pragma once

#include "ProgramFolder.h"

#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace e2e {

class StepHost {
public:
    // `steps`: the host program, copied into `folder` beside links to the shipped files.
    StepHost(const std::filesystem::path& folder, const std::filesystem::path& steps) {
        LinkProgramFolder(folder);
        std::filesystem::copy_file(steps, folder / "winapp_steps");
        auto piped = quillon_test::ChildProcess::StartPiped({"./winapp_steps"}, {.folder = folder});
        m_process = std::move(piped.process);
        m_in = piped.in;
        m_out = piped.out;
    }
    ~StepHost() {
        // The end of its input ends the host; one that does not end is killed.
        if (m_in >= 0)
            ::close(m_in);
        if (!m_process.Wait(std::chrono::seconds(10)))
            m_process.Stop();
        if (m_out >= 0)
            ::close(m_out);
    }
    StepHost(const StepHost&) = delete;
    StepHost& operator=(const StepHost&) = delete;

    // Hands the host one operation, and does not wait for it.
    bool Send(const std::string& line) {
        const std::string text = line + "\n";
        return ::write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    bool Running() { return m_process.Running(); }
    void Signal(int signal) { m_process.Signal(signal); }

    // What the host printed for one operation, up to its "DONE", one line after another.
    std::string Op(const std::string& line) {
        if (!Send(line))
            return "(no input taken)";
        std::string said;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                const std::string one = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                if (one == "DONE")
                    return said;
                said += one + "\n";
                continue;
            }
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(m_out, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                m_pending.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return said + "(no end)\n";
    }

private:
    quillon_test::ChildProcess m_process;
    int m_in = -1, m_out = -1;
    std::string m_pending;
};

} // namespace e2e
