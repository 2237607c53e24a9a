/*
 * Each text first goes to the test sink, if one is installed, as a NUL-terminated copy. It is
 * written to standard error only while CADDIS_DEBUG is set, nonempty and not "0", prefixed
 * "caddis: " and ending in a newline.
 */
#include "caddis/legacy/Debug.h"

#include "caddis/CaddisTest.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace caddis::legacy {

namespace {

std::atomic<CaddisDebugSink> g_sink{nullptr};

} // namespace

void DebugText(std::string_view text) {
    if (const CaddisDebugSink sink = g_sink.load()) {
        const std::string copy(text);
        sink(copy.c_str());
    }
    // The variable is read once, on the first call, so changing it later has no effect.
    static const bool enabled = [] {
        const char* v = std::getenv("CADDIS_DEBUG");
        return v && *v && std::string_view(v) != "0";
    }();
    if (!enabled)
        return;
    std::string line = "caddis: " + std::string(text);
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::fputs(line.c_str(), stderr);
}

void SetDebugSink(CaddisDebugSink sink) {
    g_sink.store(sink);
}

} // namespace caddis::legacy
