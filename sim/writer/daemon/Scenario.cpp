/*
 * Loads an INI scenario file onto a writer bus. Each writer section adds one or more writers.
 * Fault and load sections pass their lines to the bus's control handler. The common reader applies
 * the bus pacing and collects errors from every section.
 */
#include "sim/writer/daemon/Scenario.h"

#include "sim/common/Scenario.h"

#include <algorithm>

namespace sim {

namespace {

// The count key is removed before the remaining keys are applied, so ApplyWriterKeys never sees
// it. A bad count records an error and adds no writer from the section.
void AddWriters(WriterBus& bus, common::KeyList keys, std::vector<std::string>& errors) {
    long copies = 1;
    auto it = std::find_if(keys.begin(), keys.end(), [](const auto& kv) { return kv.first == "count"; });
    if (it != keys.end()) {
        auto n = common::Number(it->second);
        if (!n || *n < 1 || *n > WriterBus::kMaxWriters) {
            errors.push_back("bad count " + it->second);
            return;
        }
        copies = *n;
        keys.erase(it);
    }
    WriterConfig config = bus.Defaults();
    ApplyWriterKeys(config, keys, errors);
    for (long c = 0; c < copies; ++c) {
        WriterConfig copy = config;
        copy.id[3] = static_cast<BYTE>(copy.id[3] + c);
        // Each copy the full bus refuses adds its own error, and the loop goes on with the rest.
        if (!bus.AddWriter(copy))
            errors.push_back("the bus is full");
    }
}

} // namespace

bool LoadScenario(const std::filesystem::path& file, WriterBus& bus, BusPacing& pacing,
                  std::vector<std::string>& errors) {
    const std::vector<common::SectionRule> rules = {
        {"writer",
         [&](const std::string&, const common::KeyList& keys, auto& e) { AddWriters(bus, keys, e); }},
        common::RequestRule("fault", "fault",
                            [&](std::string_view line, bool& ok) { return bus.Control(line, ok); }),
        // [Load1] writer=1 kind=33 hex=...: a store filled before the host comes.
        common::RequestRule("load", "load",
                            [&](std::string_view line, bool& ok) { return bus.Control(line, ok); }),
    };
    return common::ReadScenario(file, rules, pacing, errors);
}

} // namespace sim
