#include "pindle/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pindle {

// Read at each failure rather than once, so a trace can be switched on for one run
// of a long-lived process; failures are rare enough for the look-up not to count.
bool TraceOn() {
    const char* value = std::getenv("PINDLE_TRACE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void Trace(const char* format, ...) {
    if (!TraceOn())
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // One write per line, so that lines of several threads do not interleave.
    std::fprintf(stderr, "pindle: %s\n", line);
}

std::string ErrnoText(int error) {
    char buffer[128];
    // The GNU strerror_r returns the text, which need not be in the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return std::string(text) + " (errno " + std::to_string(error) + ")";
}

} // namespace pindle
