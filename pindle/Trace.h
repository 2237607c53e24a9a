// The transport's diagnostic trace: why a call failed (hidapi's message, the
// system error, a time limit), written at the failing call. Off by default; with
// PINDLE_TRACE=1 each line goes to standard error. The results the callers see
// do not change either way.
#pragma once

#include <string>

namespace pindle {

// Whether PINDLE_TRACE=1 is set.
bool TraceOn();

// One line "pindle: <text>" on standard error when the trace is on.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text of a system error number, for a trace line.
std::string ErrnoText(int error);

} // namespace pindle
