// Running a step in a child process whose address space may grow only a little
// beyond what it already uses (ulimit -v), to show that the step streams a large
// input instead of holding it, and ends with a result rather than a signal.
#pragma once

#include "tests/support/child_process.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon_test {

// Address-space limits and sanitizers do not mix: the sanitizers reserve terabytes.
#if defined(QUILLON_SANITIZED) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryLimitsWork = false;
#else
inline constexpr bool kMemoryLimitsWork = true;
#endif

// This process's current address-space size in bytes (VmSize), or 0.
inline std::size_t AddressSpaceSize() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    std::size_t kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %zu kB", &kb) == 1)
            break;
    std::fclose(status);
    return kb * 1024;
}

// A file of `size` zero bytes that takes no disk (a hole), as a large input.
inline bool MakeSparseFile(const char* path, std::size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = ::ftruncate(::fileno(f), static_cast<off_t>(size)) == 0;
    return std::fclose(f) == 0 && ok;
}

struct ChildOutcome {
    bool exited = false; // false: ended by a signal
    int code = -1;       // the exit code, or the signal
};

// Runs `body` in a child whose address space may grow by `headroom` bytes at most;
// the child exits with body's result (taken modulo 256).
inline ChildOutcome RunWithMemoryHeadroom(std::size_t headroom, const std::function<int()>& body) {
    ChildProcess child = ChildProcess::Run([&] {
        const rlim_t limit = AddressSpaceSize() + headroom;
        const rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_AS, &r) != 0)
            return 255;
        return body();
    });
    const auto end = child.Wait(std::chrono::seconds(60));
    if (!end)
        return {false, -1};
    if (end->Exited())
        return {true, end->Code()};
    return {false, end->Signal()};
}

} // namespace quillon_test
