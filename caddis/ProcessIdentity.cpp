#include "caddis/ProcessIdentity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace caddis {

std::uint64_t ProcessStartTime(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f)
        return 0;
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const char* p = std::strrchr(buf, ')');
    if (!p || p[1] != ' ')
        return 0;
    p += 2;
    if (*p == 'Z' || *p == 'X')
        return 0; // it has ended; only its exit status is left
    // Field 3 is the state, 9 the kernel's flags, 22 the start time.
    constexpr unsigned long kExiting = 0x4; // PF_EXITING: killed, its locks already released
    for (int field = 3; field < 22; ++field) {
        if (field == 9 && (std::strtoul(p, nullptr, 10) & kExiting))
            return 0;
        p = std::strchr(p, ' ');
        if (!p)
            return 0;
        ++p;
    }
    return std::strtoull(p, nullptr, 10);
}

bool ProcessAlive(pid_t pid, std::uint64_t startTime) {
    if (pid <= 0)
        return false;
    const std::uint64_t now = ProcessStartTime(pid);
    return now != 0 && now == startTime;
}

} // namespace caddis
