// A `dolvar -CON` session kept open across steps, as an operator at the console
// types one command after another: each line goes in on its standard input once the
// last command has given the prompt back, and what the line printed up to the next
// prompt is its answer. The console gives no exit status per command, so a command's
// success is its success line.
#pragma once

#include "tests/campaign/Plan.h"
#include "tests/campaign/Sim.h"
#include "tests/support/child_process.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace campaign {

struct SessionAnswer {
    std::string banner;     // a new session's output before its first prompt
    std::string out;        // standard output from the line to the next prompt
    std::string err;        // standard error meanwhile
    bool prompt = false;    // the prompt came back: the session goes on
    bool hang = false;      // neither the prompt nor the session's end within the limit
    int signal = 0;         // the session ended by this signal
    int status = -1;        // or with this exit status
    bool simKilled = false; // the simulator was killed before the answer was complete
    double cpuSeconds = 0;  // the session's CPU time meanwhile (its children's, once it ended)
    double wallSeconds = 0;
};

class ConsoleSession {
public:
    explicit ConsoleSession(std::filesystem::path folder);
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    bool Open() const { return m_process.Pid() > 0; }
    // Starts the session when none is open (its banner and connection are part of the
    // first line's answer), types `line`, fires `fault` once the writer has served its
    // frames, and waits for the prompt or the session's end.
    // `arm` runs at the prompt, just before the line is typed.
    SessionAnswer Type(Sim& sim, const std::string& line, const Fault& fault,
                       const std::function<void()>& arm);
    // "Q" and the session's end; killed when it does not end.
    void Quit();

private:
    bool Start(Sim& sim);
    // Whether the session has ended; how, once it has.
    bool Ended(quillon_test::ChildEnd& end);
    void Reap();
    void EndStoppedSession();

    std::filesystem::path m_folder;
    std::filesystem::path m_out, m_err;
    quillon_test::ChildProcess m_process;
    int m_input = -1;
    std::size_t m_outMark = 0, m_errMark = 0;
    int m_sessions = 0;
    int m_pendingStop = 0; // a stop signal the last line sent, answered after its prompt
};

// The line an operator types at the console for dolvar's one-shot arguments: the
// command without its dash.
std::string ConsoleLine(const std::vector<std::string>& args);

} // namespace campaign
