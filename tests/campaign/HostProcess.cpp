/*
 * Runs the campaign's host as a child process, sends it one line on a pipe, and reads its output
 * back to a "DONE" line within a bounded wait while a fault may signal it mid-work. Serve starts
 * the process on first use through Start, which points PINDLE_SIM at the simulator's socket. It
 * writes the line, lets FireWhenDue poll Read while it waits for the fault's moment, then reads
 * the rest within what is left of kOpLimit. Read keeps unfinished output in m_pending between
 * calls, and End closes both pipes, reaps or stops the process and drops that pending output.
 * Result and Texts pick fields out of the collected lines.
 */
#include "tests/campaign/HostProcess.h"

#include "tests/campaign/Console.h"
#include "writer/pranvel/core/Link.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace campaign {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// As for a console line: past three of the host's longest own waits and a margin.
constexpr auto kOpLimit =
    3 * std::chrono::milliseconds(pranvel::kAckPollTimeoutMs) + std::chrono::seconds(20);

} // namespace

// The host program, beside links to the built libraries it loads from its own folder.
fs::path MakeHostFolder(const fs::path& folder) {
    const fs::path program = folder / "host";
    fs::create_directories(program);
    for (const auto& entry : fs::directory_iterator(platform::ProgramFolder())) {
        std::error_code ec;
        if (entry.is_regular_file())
            fs::create_hard_link(entry.path(), program / entry.path().filename(), ec);
        // A directory or other non-file entry, or a file whose hard link failed (for instance
        // across file systems), gets a symbolic link under the same name instead.
        if (!entry.is_regular_file() || ec)
            fs::create_symlink(entry.path(), program / entry.path().filename(), ec);
    }
    std::error_code ec;
    // Overwriting lets a folder made before take the current build; only this copy's failure makes
    // the result empty.
    fs::copy_file(CAMPAIGN_HOST, program / "campaign-host", fs::copy_options::overwrite_existing, ec);
    return ec ? fs::path() : program;
}

HostProcess::HostProcess(fs::path folder) : m_folder(std::move(folder)) {}

HostAnswer HostProcess::Serve(Sim& sim, const std::string& line, const Fault& fault) {
    const auto began = Clock::now();
    HostAnswer answer;
    if (!Running() && !Start(sim)) {
        answer.signal = -1;
        return answer;
    }
    // For a process fault the simulator's frame count before the line is sent is the base its
    // frame is counted from, so the frame is relative to this line; other faults get 0.
    const long start = IsProcessFault(fault) ? sim.Frames() : 0;
    const std::string text = line + "\n";
    // A short or failed write means the host is gone, so Ended collects how it ended and closes
    // everything down.
    if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        Ended(answer);
        return answer;
    }
    int sent = 0; // the stop signal the fault sent
    // Output arriving while FireWhenDue waits is collected through Read, and the signal it fires
    // is remembered in `sent` for the decision below.
    FireWhenDue(
        sim, fault, start, [&](std::chrono::microseconds limit) { return Read(answer, limit); },
        [&](int signal) {
            sent = signal;
            m_process.Signal(signal);
        });
    // The whole line shares one budget: what FireWhenDue spent is taken off, and a budget already
    // used up still gets a single poll in Read.
    const auto left = kOpLimit - (Clock::now() - began);
    if (!Read(answer, std::chrono::duration_cast<std::chrono::microseconds>(left)))
        answer.hang = true;
    // A hang kills the host; output closed without DONE means it died, so its signal is recorded;
    // DONE after a stop signal still retires it.
    if (answer.hang) {
        End();
    } else if (!answer.done) {
        Ended(answer);
    } else if (sent != 0) {
        End(); // a host its stop signal did not end is not trusted with another line
    }
    answer.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    return answer;
}

void HostProcess::End() {
    if (m_in >= 0)
        ::close(m_in);
    m_in = -1;
    // Closing the input first gives the host end-of-file, so the five-second wait lets it exit on
    // its own before Stop is used.
    if (m_process.Pid() > 0 && !m_process.Wait(std::chrono::seconds(5)))
        m_process.Stop();
    m_process = {};
    if (m_out >= 0)
        ::close(m_out);
    m_out = -1;
    m_pending.clear();
}

bool HostProcess::Start(Sim& sim) {
    ::setenv("PINDLE_SIM", sim.Socket().c_str(), 1);
    // Started inside m_folder, so "./campaign-host" and the libraries linked beside it are found
    // there.
    auto piped = quillon_test::ChildProcess::StartPiped({"./campaign-host"}, {.folder = m_folder});
    m_process = std::move(piped.process);
    m_in = piped.in;
    m_out = piped.out;
    return m_process.Pid() > 0;
}

bool HostProcess::Read(HostAnswer& answer, std::chrono::microseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!answer.done) {
        // Only complete lines are taken; a partial one stays in m_pending, and anything after DONE
        // also stays for the next line.
        for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
            std::string one = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            if (one == "DONE") {
                answer.done = true;
                return true;
            }
            answer.lines.push_back(std::move(one));
        }
        // Looked at once even when the limit is shorter than poll's millisecond.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{m_out, POLLIN, 0};
        // Each poll waits at most 100 ms, so the loop rechecks the deadline and m_pending
        // regularly.
        if (::poll(&p, 1, static_cast<int>(std::clamp<long>(left.count(), 0, 100))) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            // On end-of-file or a read error, true is returned with done still false, which Serve
            // treats as the host having ended.
            if (n <= 0)
                return true; // its end: no DONE will come
            m_pending.append(buffer, static_cast<std::size_t>(n));
        } else if (Clock::now() >= deadline) {
            return false;
        }
    }
    return true;
}

void HostProcess::Ended(HostAnswer& answer) {
    const auto end = m_process.Wait(std::chrono::seconds(5));
    // -1 covers both a process that exited without a signal and one that did not end within the
    // five seconds.
    answer.signal = end && end->Signal() != 0 ? end->Signal() : -1;
    End();
}

std::optional<unsigned long> Result(const std::vector<std::string>& lines, int op) {
    // For op 3 the head is "OP3 ", so a line "OP3 42" yields 42; rfind at position 0 tests only
    // for a prefix.
    const std::string head = "OP" + std::to_string(op) + " ";
    for (const std::string& line : lines)
        if (line.rfind(head, 0) == 0)
            return std::stoul(line.substr(head.size()));
    return std::nullopt;
}

std::vector<std::string> Texts(const std::vector<std::string>& lines) {
    std::vector<std::string> texts;
    for (const std::string& line : lines)
        if (line.rfind("TEXT ", 0) == 0)
            texts.push_back(line.substr(5));
    return texts;
}

} // namespace campaign
