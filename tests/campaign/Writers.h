// The road with two writers on the bus: a program folder of the seed's own whose
// WriterSetting.ini lists both writers' IDs, in an order drawn for the seed, and dolvar
// commands that name a writer by its "/W" number, with writers unplugged and plugged
// in again between them. The writer a number names is the one the listing gives it.
#pragma once

#include "tests/campaign/Plan.h"

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace campaign {

struct Listing {
    // simWriter[n]: the simulator's writer that writer number n (1, 2) names.
    std::array<int, 3> simWriter{0, 1, 2};
};

// The scenario keys of the simulator's writer `writer` (1, 2): the job's keys and an ID
// of its own.
std::string WriterKeys(const Job& job, int writer);
Listing DrawListing(std::mt19937_64& random);
// A copy of dolvar in `folder` beside the listing; empty when it cannot be made.
std::filesystem::path MakeProgramFolder(const std::filesystem::path& folder, const Listing& listing);
// Each command of `plan` names writer 1 or 2 (or none, writer 1), and now and then a
// writer leaves the bus or comes back between the commands.
std::vector<Step> NameWriters(std::vector<Step> plan, std::mt19937_64& random);

} // namespace campaign
