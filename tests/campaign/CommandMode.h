// The command-mode road: the console's dispatcher and script interpreter (the
// console program's own core) type lines into the real main window, a `quillon`
// process offscreen, which drives a writer-sim of the seed's own. Open, ModifyROM,
// ModifyAllROM, Download and Upload come between Blank, Program, Verify, Erase and
// Lock, each writer command with a fault of the writer's (or the simulator frozen);
// the writer is unplugged, plugged in again, or replaced by another between lines.
// After every "Command Success !" the chip of the writer the window started with
// (the one the user named) holds the user's last choice: the file last opened, or
// taken back by an upload, with its ModifyROM and ModifyAllROM changes. A failure
// must give a reason beyond "Command Fail !".
#pragma once

#include "tests/campaign/Seed.h"

#include <cstdint>
#include <filesystem>

namespace campaign {

SeedReport RunCommandModeSeed(std::uint64_t seed, const SeedOptions& options,
                              const std::filesystem::path& folder);
SeedReport PlanCommandModeSeed(std::uint64_t seed, const SeedOptions& options,
                               const std::filesystem::path& folder);

} // namespace campaign
