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

int main(int argc, char** argv) {
    const auto options =
        sim::common::ParseDaemonOptions(argc, argv, {.deviceOption = "--set", .deviceVerb = "set"});
    if (!options) {
        std::fprintf(
            stderr,
            "usage: emulator-sim --socket PATH [--scenario FILE] [--set KEYS]... [--fault KEYS]...\n");
        return 2;
    }

    sim::EmulatorBus bus;
    sim::BusPacing pacing;
    const sim::common::ControlFn control = [&](std::string_view line, bool& ok) {
        return bus.Control(line, ok);
    };
    const std::vector<sim::common::SectionRule> rules = {
        sim::common::RequestRule("emulator", "set", control),
        sim::common::RequestRule("board", "board", control),
        sim::common::RequestRule("fault", "fault", control),
        sim::common::RequestRule("stuck", "stuck", control),
    };
    if (!sim::common::ReadScenarioOrReport("emulator-sim", options->scenario, rules, pacing))
        return 1;
    if (!sim::common::ApplyRequests("emulator-sim", options->requests, control))
        return 1;
    return sim::common::ServeUntilStopped("emulator-sim", bus, pacing, options->socketPath,
                                          "emulator-sim: serving on " + options->socketPath);
}
