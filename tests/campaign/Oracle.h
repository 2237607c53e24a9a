// What a reported success promises, held against the simulated writer: the stores
// that say which data it holds, and the chip's areas, against what the programming
// file (or a chip read into the writer) gives. Each check answers the promise it
// found broken, or nothing.
#pragma once

#include "tests/campaign/Plan.h"
#include "tests/campaign/Sim.h"

#include <map>
#include <optional>
#include <string>

namespace campaign {

// Where a chip area's image lies in the writer's stores, as the simulator's state
// says it read the downloaded device description.
struct Slice {
    int kind;
    std::size_t offset;
    std::size_t size;
};
using Layout = std::map<BYTE, Slice>;
std::optional<Layout> ParseLayout(const std::string& state);

// Stores by data kind.
using Stores = std::map<int, Bytes>;

// The data kinds a download leaves that say which file the writer holds: not the
// auto-command blocks and user data (which -S rewrites), nor the file information
// (the file's name and time).
bool SaysWhichFile(int kind);
// The stores of `kinds` that the simulator holds.
Stores ReadStores(Sim& sim, const Stores& kinds);

struct Broken {
    std::string promise; // what was promised, the same words for the same fault
    std::string detail;  // where it broke
};

// The writer's data a chip is held against: the golden download's stores, or what
// a Read took from a chip.
struct Expectation {
    Stores stores;
    Layout layout;
    // The image of a chip area the data gives (empty for an area it does not give).
    Bytes Area(BYTE area) const;
};

std::optional<Broken> CompareStores(const Stores& actual, const Stores& expected, const std::string& promise);
// The chip's bytes in `region` against the image's; a region past the chip's end breaks it.
std::optional<Broken> CompareRegion(BYTE area, const std::optional<Bytes>& chip, const Bytes& image,
                                    const Region& region, const std::string& promise);
// The chip's bytes in `region` against the area's blank value.
std::optional<Broken> BlankRegion(BYTE area, const std::optional<Bytes>& chip, const Region& region,
                                  BYTE blank, const std::string& promise);

} // namespace campaign
