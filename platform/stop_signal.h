// A stop asked for by SIGTERM or SIGINT, recorded rather than acted on at once: a
// process that drives a writer must not vanish in the middle of an exchange and
// leave the writer waiting for the rest of it. The handler only records the
// signal; the code that talks to the writer looks at the record between exchanges,
// ends what the writer is doing, starts nothing new, and the program then ends as
// the signal would have ended it.
#pragma once

#include "platform/export.h"

namespace platform {

// Installs the recording handler for SIGTERM and SIGINT. A second signal of the same
// kind ends the process at once (the handler gives way to the default action).
PLATFORM_API void CatchStopSignals();

// The signal that asked this process to stop, 0 when none did.
PLATFORM_API int StopSignal();

// Records `signal` as the stop request, as the handler does (tests, and callers that
// learn of a stop some other way).
PLATFORM_API void RequestStop(int signal);

// Ends the process as the recorded signal would have: its default action, raised again.
// Returns only when no stop was recorded.
PLATFORM_API void EndByStopSignal();

} // namespace platform
