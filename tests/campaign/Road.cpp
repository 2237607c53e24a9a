#include "tests/campaign/Road.h"

#include <random>

namespace campaign {

namespace {

constexpr const char* kNames[] = {"dolvar", "dolvar-con",     "writers",     "command-mode",
                                  "window", "second-process", "second-user", "host"};

// Out of 26 seeds: 11 plain dolvar, 3 sessions, 3 with two writers, 3 in command mode,
// 2 each with a second process, a second user and the outside host (the window's
// campaign is a test of its own).
constexpr int kWeights[] = {11, 3, 3, 3, 0, 2, 2, 2};
constexpr int kWeightsTotal = 26;

} // namespace

const char* RoadName(Road road) {
    return kNames[static_cast<int>(road)];
}

std::optional<Road> ParseRoad(const std::string& name) {
    for (Road road : kRoads)
        if (name == RoadName(road))
            return road;
    return std::nullopt;
}

Road DrawRoad(std::uint64_t seed) {
    std::mt19937_64 random(seed ^ 0x526F6164u);
    int at = std::uniform_int_distribution<int>(0, kWeightsTotal - 1)(random);
    for (Road road : kRoads) {
        if (at < kWeights[static_cast<int>(road)])
            return road;
        at -= kWeights[static_cast<int>(road)];
    }
    return Road::Dolvar;
}

} // namespace campaign
