// What every simulator daemon's main does once its bus is built: SIGINT and
// SIGTERM end serving, SIGPIPE is ignored, the socket is bound (a reason on
// standard error otherwise), `banner` is printed and flushed so a test knows the
// simulator is up, and the bus is served until a signal or a "stop" request.
#pragma once

#include "sim/common/Scenario.h"
#include "sim/common/Server.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::common {

// The options a daemon takes beside --socket and --scenario: its device option
// (each "--<device> KEYS" becomes the request "<deviceVerb> KEYS", or the bare line
// when the verb is empty), and whether it takes --fault KEYS and --pace.
struct DaemonSyntax {
    std::string_view deviceOption;
    std::string_view deviceVerb = "add";
    bool takesFault = true;
    bool takesPace = false;
};

// A daemon's command line: --socket PATH [--scenario FILE] [--<device> KEYS]...
// [--fault KEYS]... [--pace]. The device and fault options become requests,
// applied after the scenario.
struct DaemonOptions {
    std::string socketPath;
    std::string scenario;
    std::vector<std::string> requests;
    bool pace = false;

    bool AddsDevices() const;
};

// Nothing on a word it does not know or without --socket.
std::optional<DaemonOptions> ParseDaemonOptions(int argc, char** argv, const DaemonSyntax& syntax);
// Reads the scenario when there is one; false with each reason on standard error.
bool ReadScenarioOrReport(const char* program, const std::string& scenario,
                          const std::vector<SectionRule>& rules, BusPacing& pacing);
// Applies the requests in order; false at the first refused one, with its reply
// on standard error.
bool ApplyRequests(const char* program, const std::vector<std::string>& requests, const ControlFn& control);

// The exit status of the daemon.
int ServeUntilStopped(const char* program, FrameService& service, BusPacing pacing,
                      const std::string& socketPath, const std::string& banner);

} // namespace sim::common
