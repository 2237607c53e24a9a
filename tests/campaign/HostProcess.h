// The campaign's outside host as a process of its own: started in a program folder
// beside the built libraries it loads, fed one operation a line, its facts read up to
// the line's DONE with a bounded wait, a process fault fired while it works.
#pragma once

#include "tests/campaign/Plan.h"
#include "tests/campaign/Sim.h"
#include "tests/support/child_process.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace campaign {

// A program folder under `folder` with the host beside links to the built libraries;
// empty when it cannot be made.
std::filesystem::path MakeHostFolder(const std::filesystem::path& folder);

// What one line of the host printed, and how its process fared meanwhile.
struct HostAnswer {
    std::vector<std::string> lines; // up to its DONE
    bool done = false;
    bool hang = false;
    int signal = 0; // the host ended by this signal (or -1: by itself) before its DONE
    double seconds = 0;
};

class HostProcess {
public:
    explicit HostProcess(std::filesystem::path folder);
    ~HostProcess() { End(); }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool Running() const { return m_out >= 0; }
    // Types `line` (starting the host first when none runs), fires `fault` once the
    // writer served its frames, and reads to DONE. A host that did not end by a stop
    // signal sent to it is ended after the line.
    HostAnswer Serve(Sim& sim, const std::string& line, const Fault& fault);
    void End();

private:
    bool Start(Sim& sim);
    // Reads lines until DONE or the host's end; false when `limit` passed first.
    bool Read(HostAnswer& answer, std::chrono::microseconds limit);
    void Ended(HostAnswer& answer);

    std::filesystem::path m_folder;
    quillon_test::ChildProcess m_process;
    int m_in = -1, m_out = -1;
    std::string m_pending;
};

// The number an "OP<n>" line gives; nothing without one.
std::optional<unsigned long> Result(const std::vector<std::string>& lines, int op);
// The texts the host's window heard.
std::vector<std::string> Texts(const std::vector<std::string>& lines);

} // namespace campaign
