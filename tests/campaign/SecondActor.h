// The roads where more than one front end works on one writer, with the seed's two
// programming files A and B:
//  - second-process: a `dolvar -CON` session downloads A and works on it, and between
//    its commands another process (a one-shot dolvar, with the session's HOME or
//    another) downloads B or A, or breaks off a download under a fault. The session's
//    chip operations must then be refused with the writer's text, or leave the chip
//    holding the file the session downloaded.
//  - second-user: one-shot runs of two users (each with its own HOME and XDG folders,
//    one folder of writers' marks) alternate on one writer, the first downloading A,
//    the second B, downloads often broken off. A chip operation succeeds only on the
//    whole file last downloaded, and must succeed after a sealed download.
#pragma once

#include "tests/campaign/Seed.h"

#include <cstdint>
#include <filesystem>

namespace campaign {

SeedReport RunActorsSeed(std::uint64_t seed, Road road, const SeedOptions& options,
                         const std::filesystem::path& folder);
SeedReport PlanActorsSeed(std::uint64_t seed, Road road, const SeedOptions& options,
                          const std::filesystem::path& folder);

// A fault that breaks a transfer of `job` in the middle: the process killed, or the
// writer unplugged for a moment, at a frame drawn within the transfer.
Fault BreakingFault(const Job& job, std::mt19937_64& random);

} // namespace campaign
