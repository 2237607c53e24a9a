// emulator-sim: the legacy emulator simulator daemon, serving the FTDI cable's
// packets and the kernel driver's controls of one emulator.
//   emulator-sim --socket PATH [--scenario FILE] [--set "KEYS"]... [--fault "KEYS"]...
// Without options: core type 0x80, trace board 0xA0, SRAM code memory of 64 K
// words, healthy. Scenario sections: [Bus] pace=1 delay=MS, [Emulator] (the keys
// of "set"), [Board1] slot=N type=T ver=V, [Fault1] kind=... , [Stuck1] space=..
// Runs until SIGINT/SIGTERM or "stop"; requests: see emulator-simctl.
#include "sim/common/Daemon.h"
#include "sim/common/Scenario.h"
#include "sim/emulator/core/EmulatorBus.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: emulator-sim --socket PATH [--scenario FILE] [--set KEYS]... [--fault KEYS]...\n");
    return 2;
}

std::string Line(const std::string& verb, const sim::common::KeyList& keys) {
    std::string line = verb;
    for (const auto& [k, v] : keys)
        line += " " + k + (v.empty() ? "" : "=" + v);
    return line;
}

} // namespace

int main(int argc, char** argv) {
    std::string socketPath, scenario;
    std::vector<std::string> requests;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--socket" && i + 1 < argc)
            socketPath = argv[++i];
        else if (arg == "--scenario" && i + 1 < argc)
            scenario = argv[++i];
        else if (arg == "--set" && i + 1 < argc)
            requests.push_back(std::string("set ") + argv[++i]);
        else if (arg == "--fault" && i + 1 < argc)
            requests.push_back(std::string("fault ") + argv[++i]);
        else
            return Usage();
    }
    if (socketPath.empty())
        return Usage();

    sim::EmulatorBus bus;
    sim::BusPacing pacing;
    if (!scenario.empty()) {
        auto rule = [&](const char* prefix, const char* verb) {
            return sim::common::SectionRule{prefix,
                                            [&bus, verb](const std::string&, const sim::common::KeyList& keys,
                                                         std::vector<std::string>& errors) {
                                                bool ok = false;
                                                const auto reply = bus.Control(Line(verb, keys), ok);
                                                if (!ok)
                                                    errors.push_back(reply);
                                            }};
        };
        const std::vector<sim::common::SectionRule> rules = {rule("emulator", "set"), rule("board", "board"),
                                                             rule("fault", "fault"), rule("stuck", "stuck")};
        std::vector<std::string> errors;
        if (!sim::common::ReadScenario(scenario, rules, pacing, errors)) {
            for (const auto& e : errors)
                std::fprintf(stderr, "emulator-sim: %s\n", e.c_str());
            return 1;
        }
    }
    for (const auto& r : requests) {
        bool ok = false;
        const std::string reply = bus.Control(r, ok);
        if (!ok) {
            std::fprintf(stderr, "emulator-sim: %s: %s\n", r.c_str(), reply.c_str());
            return 1;
        }
    }
    return sim::common::ServeUntilStopped("emulator-sim", bus, pacing, socketPath,
                                          "emulator-sim: serving on " + socketPath);
}
