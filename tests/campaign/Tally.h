// The campaign's figures over many seeds: the steps by verdict (in all and road by
// road), dolvar's CPU per chip, and each distinct false success or failure without a text with its first
// example. A seed's report travels from the process that ran it as text lines.
#pragma once

#include "tests/campaign/Seed.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace campaign {

std::string Serialise(const SeedReport& report);
std::optional<SeedReport> Deserialise(const std::string& text);

class Tally {
public:
    void Add(const SeedReport& report);
    void Print(std::ostream& out, double wallSeconds) const;
    // A step that a sound program never produces was seen.
    bool AnyFault() const;

private:
    struct Time {
        int steps = 0;
        double run = 0;  // dolvar's runs
        double step = 0; // the whole steps
        double longest = 0;
    };
    void PrintTimes(std::ostream& out) const;
    void PrintRoads(std::ostream& out) const;

    struct RoadFigures {
        int seeds = 0;
        int setupErrors = 0;
        int demanded = 0;         // steps that had to end ok and right
        int refusalsDemanded = 0; // steps that had to be refused
        std::map<Verdict, int> verdicts;
    };
    std::map<Road, RoadFigures> m_roads;

    struct Pattern {
        int count = 0;
        std::set<std::uint64_t> seeds;
        std::set<std::string> families; // the fault families of the steps that showed it
        SeedReport example;             // the seed that showed it soonest
        int step = 0;
    };
    int m_seeds = 0;
    std::map<std::string, int> m_jobs;
    std::vector<std::string> m_setupErrors;
    std::map<Verdict, int> m_verdicts;
    int m_chips = 0;
    double m_cpu = 0;
    double m_setupSeconds = 0;
    std::map<std::string, Time> m_timeByFamily;
    std::map<std::string, Time> m_timeByOp;
    std::map<std::string, Pattern> m_patterns;
};

} // namespace campaign
