// What every road's seed does the same way: its private user folders, its clock, the
// record of a step and the first lines of what a run said.
#pragma once

#include "tests/campaign/Seed.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace campaign {

// HOME and the XDG folders of the seed, under `folder`.
void UseUserFolders(const std::filesystem::path& folder);
double Since(std::chrono::steady_clock::time_point start);
std::string FirstLines(const std::vector<std::string>& lines);
// A step's record before it runs: its command and its fault.
StepRecord RecordOf(const Step& step, int index);

} // namespace campaign
