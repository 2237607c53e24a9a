// Scenario files of the simulators (INI). Each section is handed with its keys to
// the rule whose prefix begins its name (without case); keys may stand one per
// line or several on a line separated by spaces. Every simulator understands
//   [Bus]  pace=1 (one 64-byte report per millisecond)  delay=<ms per frame>
// and brings rules for its own sections ([Writer1], [Adapter1], [Fault1], ...).
#pragma once

#include "sim/common/Keys.h"
#include "sim/common/Server.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::common {

struct SectionRule {
    std::string prefix; // lower case
    // Applies a section; reasons for refusing it go to `errors` (without the section name).
    std::function<void(const std::string& section, const KeyList& keys, std::vector<std::string>& errors)>
        apply;
};

// A bus's control request: a line in, the reply text out, `ok` when it was done.
using ControlFn = std::function<std::string(std::string_view line, bool& ok)>;

// "<verb> key=value ...": the request a section or a command-line option stands for.
std::string RequestLine(std::string_view verb, const KeyList& keys);
// A rule that hands its sections to the bus as "<verb> <keys>" requests; a refused
// request's reply is the reason.
SectionRule RequestRule(std::string prefix, std::string verb, ControlFn control);

// Reads the file section by section in file order; false with the reasons in
// `errors`, each prefixed by its section (the simulator may be half filled).
bool ReadScenario(const std::filesystem::path& file, const std::vector<SectionRule>& rules, BusPacing& pacing,
                  std::vector<std::string>& errors);

} // namespace sim::common
