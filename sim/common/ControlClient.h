// The control client of every simulator daemon:
//   <program> [--socket PATH] REQUEST [key=value ...]
// The socket defaults to the one named in PINDLE_SIM (the variable the
// simulators' clients use); when that names several, --socket must choose.
// Prints the simulator's answer; the exit status is 0 when it accepted the request.
#pragma once

#include "pindle/SimBackend.h"

#include <optional>
#include <string>
#include <string_view>

namespace sim::common {

int RunControlClient(const char* program, int argc, char** argv);

// A simulator's answer to one control request: whether it accepted the request, and
// its text.
struct ControlAnswer {
    bool accepted = false;
    std::string text;
};
// One control request over `channel` (one connection serves many); nothing when no
// simulator answers on it.
std::optional<ControlAnswer> SendControl(pindle::SocketChannel& channel, std::string_view line);

} // namespace sim::common
