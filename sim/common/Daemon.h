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

// A daemon's command line: --socket PATH [--scenario FILE] [--<device> KEYS]...
// [--fault KEYS]... and, where the simulator takes it, --pace. The device and fault
// options become "add KEYS" and "fault KEYS" requests, applied after the scenario.
struct DaemonOptions {
    std::string socketPath;
    std::string scenario;
    std::vector<std::string> requests;
    bool pace = false;

    bool AddsDevices() const;
};

// Nothing on a word it does not know or without --socket.
std::optional<DaemonOptions> ParseDaemonOptions(int argc, char** argv, std::string_view deviceOption,
                                                bool takesPace);
// Applies the requests in order; false at the first refused one, with its reply
// on standard error.
bool ApplyRequests(const char* program, const std::vector<std::string>& requests, const ControlFn& control);

// The exit status of the daemon.
int ServeUntilStopped(const char* program, FrameService& service, BusPacing pacing,
                      const std::string& socketPath, const std::string& banner);

} // namespace sim::common
