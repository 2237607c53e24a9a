// The control client of every simulator daemon:
//   <program> [--socket PATH] REQUEST [key=value ...]
// The socket defaults to the one named in PINDLE_SIM (the variable the
// simulators' clients use); when that names several, --socket must choose.
// Prints the simulator's answer; the exit status is 0 when it accepted the request.
#pragma once

namespace sim::common {

int RunControlClient(const char* program, int argc, char** argv);

} // namespace sim::common
