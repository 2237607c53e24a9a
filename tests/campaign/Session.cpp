#include "tests/campaign/Session.h"

#include "tests/campaign/Console.h"
#include "tests/e2e/DolvarProcess.h"
#include "writer/pranvel/core/Link.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace campaign {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// As for a one-shot run: past three of the host's longest own waits and a margin,
// a command that has not given the prompt back hangs.
constexpr auto kLineLimit =
    3 * std::chrono::milliseconds(pranvel::kAckPollTimeoutMs) + std::chrono::seconds(20);

std::string Tail(const fs::path& file, std::size_t from) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

// The prompt: a dash alone at the start of the last, unfinished line.
bool EndsInPrompt(const std::string& text) {
    return text == "-" || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n-") == 0);
}

// User and system time of a running process, from its stat line.
double ProcessCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace

std::string ConsoleLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args)
        line += (line.empty() ? (a.rfind('-', 0) == 0 ? a.substr(1) : a) : " " + a);
    return line;
}

ConsoleSession::ConsoleSession(fs::path folder) : m_folder(std::move(folder)) {}

ConsoleSession::~ConsoleSession() {
    m_process.Stop();
    if (m_input >= 0)
        ::close(m_input);
}

bool ConsoleSession::Start(Sim& sim) {
    ::setenv("PINDLE_SIM", sim.Socket().c_str(), 1);
    ++m_sessions;
    m_out = m_folder / ("session-" + std::to_string(m_sessions) + ".out");
    m_err = m_folder / ("session-" + std::to_string(m_sessions) + ".err");
    m_outMark = m_errMark = 0;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    // Its output files are made empty before it starts: the prompt is looked for in
    // them from then on, never in what an earlier session of the same name left.
    m_process = quillon_test::ChildProcess::Start(
        {DolvarProgram().string(), "-CON"},
        {.env = {std::string("LSAN_OPTIONS=suppressions=") + QUILLON_DOLVAR_LSAN},
         .out = m_out,
         .err = m_err,
         .fds = {{pipe[0], STDIN_FILENO}}});
    ::close(pipe[0]);
    m_input = pipe[1];
    return m_process.Pid() > 0;
}

bool ConsoleSession::Ended(quillon_test::ChildEnd& end) {
    if (m_process.Pid() <= 0 || m_process.Running())
        return false;
    end = m_process.End().value_or(quillon_test::ChildEnd{});
    return true;
}

void ConsoleSession::Reap() {
    ::close(m_input);
    m_input = -1;
    m_process = {};
}

// A stop signal that reached the session after its last line's prompt came back is
// acted on at the next line, which the session does not run: it ends as the signal
// asks. That end belongs to the last line (judged at its prompt), so an empty line
// ends the session here and the next line goes to a new one. A session that goes on
// after it is kept: the next line then shows what it does.
void ConsoleSession::EndStoppedSession() {
    const int signal = std::exchange(m_pendingStop, 0);
    if (signal == 0 || !Open())
        return;
    if (::write(m_input, "\n", 1) != 1)
        return;
    if (m_process.Wait(std::chrono::seconds(10)))
        Reap();
}

SessionAnswer ConsoleSession::Type(Sim& sim, const std::string& line, const Fault& fault,
                                   const std::function<void()>& arm) {
    EndStoppedSession();
    SessionAnswer answer;
    const auto began = Clock::now();
    if (!Open() && !Start(sim)) {
        answer.status = 127;
        return answer;
    }
    const pid_t pid = m_process.Pid();
    quillon_test::ChildEnd end;
    bool ended = false;
    // Until the prompt follows the mark, or the session has ended.
    const auto waitPrompt = [&](Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (Ended(end))
                return ended = true;
            if (EndsInPrompt(Tail(m_out, m_outMark)))
                return true;
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(
                std::min<Clock::duration>(deadline - Clock::now(), std::chrono::microseconds(500)));
        }
    };
    // A new session's banner and connection come before its first prompt.
    const bool fresh = m_outMark == 0;
    if (fresh && !waitPrompt(std::chrono::seconds(60)))
        answer.hang = true;
    if (fresh && !answer.hang) {
        answer.banner = Tail(m_out, 0);
        m_outMark = answer.banner.size();
        if (!ended)
            answer.banner.pop_back(); // the prompt
    }
    int sent = 0; // the stop signal the fault sent
    if (!answer.hang && !ended) {
        const std::string typed = line + "\n";
        arm();
        const double cpuBefore = ProcessCpu(pid);
        const long start = IsProcessFault(fault) ? sim.Frames() : 0;
        if (::write(m_input, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
            answer.status = 127;
        answer.simKilled = FireWhenDue(
            sim, fault, start, [&](std::chrono::microseconds limit) { return waitPrompt(limit); },
            [&](int signal) {
                sent = signal;
                m_process.Signal(signal);
            });
        answer.hang = !waitPrompt(kLineLimit - (Clock::now() - began));
        answer.cpuSeconds = ended ? 0 : ProcessCpu(pid) - cpuBefore;
        answer.out = Tail(m_out, m_outMark);
        m_outMark += answer.out.size();
        if (!ended && !answer.hang)
            answer.out.pop_back(); // the prompt
    }
    answer.err = Tail(m_err, m_errMark);
    m_errMark += answer.err.size();
    if (answer.hang) {
        m_process.Stop();
        Reap();
    } else if (ended) {
        answer.signal = end.Signal();
        answer.status = end.Code();
        Reap();
    } else {
        answer.prompt = true;
        m_pendingStop = sent; // stays 0 for SIGKILL, which never leaves a prompt
    }
    answer.wallSeconds = std::chrono::duration<double>(Clock::now() - began).count();
    return answer;
}

void ConsoleSession::Quit() {
    if (!Open())
        return;
    static constexpr char kQuit[] = "Q\n";
    if (::write(m_input, kQuit, sizeof kQuit - 1) < 0) {
        // the session is gone already: reaped below
    }
    if (!m_process.Wait(std::chrono::seconds(10)))
        m_process.Stop();
    Reap();
}

} // namespace campaign
