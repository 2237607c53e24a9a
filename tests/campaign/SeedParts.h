// What every road's seed does the same way: its private user folders, its clock, the
// record of a step and the first lines of what a run said.
#pragma once

#include "tests/campaign/Seed.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace campaign {

// HOME and the XDG folders of the seed, under `folder`.
void UseUserFolders(const std::filesystem::path& folder);
double Since(std::chrono::steady_clock::time_point start);
std::string FirstLines(const std::vector<std::string>& lines);
// A step's record before it runs: its command and its fault.
StepRecord RecordOf(const Step& step, int index);

struct ConsoleRun;
struct SessionAnswer;
// The verdict on a one-shot run, or a session's answer, by how it ended and what it
// said (`said`: its telling lines); a success is still to be held against its promise.
Verdict Judge(const ConsoleRun& run, const Fault& fault, const std::vector<std::string>& said);
Verdict JudgeAnswer(const SessionAnswer& answer, const Fault& fault, const std::vector<std::string>& said);

class Sim;
// Starts the seed's writer and reference simulators in its user folders; the
// reason when one does not start.
std::optional<std::string> StartSimulators(const std::filesystem::path& folder, Sim& writer, Sim& reference);
// The one writer of a seed back as its next step expects it: running, thawed, no
// fault armed, plugged in. True when the simulator had to start again (a new
// writer, blank, holding nothing); one that does not start is the report's set-up
// error.
bool SetBackOneWriter(Sim& writer, SeedReport& report);

// The seed's run: its plan drawn, `prepare` (false ends it with the report's set-up
// error), then each step while the report has no set-up error and `goOn` agrees,
// timed and, when asked, told as it ends.
SeedReport RunPlan(
    SeedReport& report, const SeedOptions& options, const std::function<std::vector<Step>()>& draw,
    const std::function<bool()>& prepare, const std::function<StepRecord(const Step&, int)>& runStep,
    const std::function<bool()>& goOn = [] { return true; });

} // namespace campaign
