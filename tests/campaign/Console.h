// dolvar as a production script runs it, against one simulator, with a process
// fault (dolvar or the simulator killed, the simulator frozen) fired once the run
// has made the fault's number of frames.
#pragma once

#include "tests/campaign/Plan.h"
#include "tests/campaign/Sim.h"
#include "tests/e2e/DolvarProcess.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace campaign {

struct ConsoleRun {
    e2e::DolvarRun result;
    double cpuSeconds = 0;  // dolvar's user and system time
    double wallSeconds = 0; // from its start to its end
    bool simKilled = false; // the simulator was killed before the run ended
    // The campaign's signal reached dolvar before it caught stop signals: before its
    // main made the first mark, so a download may have left none (nothing of it ran).
    bool signalledBeforeMain = false;
};

// The dolvar the campaign runs: the built one, or the program CAMPAIGN_DOLVAR names
// (a stand-in that the campaign itself is held against).
std::filesystem::path DolvarProgram();

// `program`: another copy of dolvar (a program folder of the seed's own); empty:
// DolvarProgram().
ConsoleRun RunDolvar(Sim& sim, const std::vector<std::string>& args, const Fault& fault = {},
                     const std::filesystem::path& program = {});

// A process fault (dolvar signalled, the simulator killed or frozen) once the writer
// has served the fault's frames since `start`, unless the run is over first.
// `waitEnd` waits at most its argument for the run's end and says whether it came;
// `signal` signals dolvar. True when the simulator was killed.
bool IsProcessFault(const Fault& fault);
bool FireWhenDue(Sim& sim, const Fault& fault, long start,
                 const std::function<bool(std::chrono::microseconds)>& waitEnd,
                 const std::function<void(int)>& signal);

// The download of `file` for the job's IC and package.
std::vector<std::string> DownloadArgs(const Job& job, const std::filesystem::path& file);

} // namespace campaign
