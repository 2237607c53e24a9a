// Telling a live process from a dead one whose id was given to another process:
// a process is named by its id and the time it started (in clock ticks since
// boot, as the kernel reports it).
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace caddis {

// 0 when the process does not exist (or is a zombie waiting to be reaped).
std::uint64_t ProcessStartTime(pid_t pid);
// The process `pid` lives and is the one that started at `startTime`.
bool ProcessAlive(pid_t pid, std::uint64_t startTime);

} // namespace caddis
