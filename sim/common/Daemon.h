// What every simulator daemon's main does once its bus is built: SIGINT and
// SIGTERM end serving, SIGPIPE is ignored, the socket is bound (a reason on
// standard error otherwise), `banner` is printed and flushed so a test knows the
// simulator is up, and the bus is served until a signal or a "stop" request.
#pragma once

#include "sim/common/Server.h"

#include <string>

namespace sim::common {

// The exit status of the daemon.
int ServeUntilStopped(const char* program, FrameService& service, BusPacing pacing,
                      const std::string& socketPath, const std::string& banner);

} // namespace sim::common
