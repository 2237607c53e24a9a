#include "caddis/legacy/Debug.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace caddis::legacy {

void DebugText(std::string_view text) {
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

} // namespace caddis::legacy
