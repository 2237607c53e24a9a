// dolvar as a production script runs it, against one simulator, with a process
// fault (dolvar or the simulator killed, the simulator frozen) fired once the run
// has made the fault's number of frames.
#pragma once

#include "tests/campaign/Plan.h"
#include "tests/campaign/Sim.h"
#include "tests/e2e/DolvarProcess.h"

#include <filesystem>
#include <string>
#include <vector>

namespace campaign {

struct ConsoleRun {
    e2e::DolvarRun result;
    double cpuSeconds = 0;  // dolvar's user and system time
    double wallSeconds = 0; // from its start to its end
    bool simKilled = false; // the simulator was killed before the run ended
};

ConsoleRun RunDolvar(Sim& sim, const std::vector<std::string>& args, const Fault& fault = {});

// The download of `file` for the job's IC and package.
std::vector<std::string> DownloadArgs(const Job& job, const std::filesystem::path& file);

} // namespace campaign
