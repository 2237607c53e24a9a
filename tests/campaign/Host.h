// The host road: an outside program that loads Tessaro and drives it through
// `SetMsgWnd` and `WinAppInterface` alone, one operation a step, against the seed's
// writer: op 1 opens the seed's file A or B (now and then copying its data area into a
// buffer of the host's, of the right size or a byte short), op 2 downloads, op 3 runs
// the stand-alone sequence, op 4 does all three, op 5 hands the image over into a ROM
// buffer of the right size or a byte short. Downloads and sequences meet the writer's
// faults, the host killed, the simulator killed or frozen.
// An answer of 1 must come with DONE and hold on the writer: op 3's chip holds the file
// the host opened, downloaded by it; op 5's and op 1's buffers hold the file's bytes.
// An answer of 0 must come with FAILED and a text on the host's window that says why.
#pragma once

#include "tests/campaign/Seed.h"

#include <cstdint>
#include <filesystem>

namespace campaign {

SeedReport RunHostSeed(std::uint64_t seed, const SeedOptions& options, const std::filesystem::path& folder);
SeedReport PlanHostSeed(std::uint64_t seed, const SeedOptions& options, const std::filesystem::path& folder);

} // namespace campaign
