// fennick-sim: the Fennick adapter simulator daemon.
//   fennick-sim --socket PATH [--scenario FILE] [--adapter "KEYS"]... [--fault "KEYS"]...
// Without a scenario or --adapter it serves one adapter running its application
// (vendor id 0x3A51, product id 0x800C). Scenario sections:
//   [Bus] pace=1 delay=MS   [Adapter1] vid=.. pid=..   [Fault1] adapter=1 kind=usb-fail call=read at=2
// --adapter and --fault apply after the scenario. Runs until SIGINT/SIGTERM or "stop".
#include "sim/common/Daemon.h"
#include "sim/common/Scenario.h"
#include "sim/fennick/core/FennickBus.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const auto options = sim::common::ParseDaemonOptions(argc, argv, {.deviceOption = "--adapter"});
    if (!options) {
        std::fprintf(
            stderr,
            "usage: fennick-sim --socket PATH [--scenario FILE] [--adapter KEYS]... [--fault KEYS]...\n");
        return 2;
    }

    sim::FennickBus bus;
    sim::BusPacing pacing;
    const sim::common::ControlFn control = [&](std::string_view line, bool& ok) {
        return bus.Control(line, ok);
    };
    const std::vector<sim::common::SectionRule> rules = {
        sim::common::RequestRule("adapter", "add", control),
        sim::common::RequestRule("fault", "fault", control),
    };
    if (!sim::common::ReadScenarioOrReport("fennick-sim", options->scenario, rules, pacing))
        return 1;
    if (bus.AdapterCount() == 0 && !options->AddsDevices())
        bus.AddAdapter(sim::AdapterConfig{});
    if (!sim::common::ApplyRequests("fennick-sim", options->requests, control))
        return 1;
    return sim::common::ServeUntilStopped("fennick-sim", bus, pacing, options->socketPath,
                                          "fennick-sim: " + std::to_string(bus.AdapterCount()) +
                                              " adapter(s) on " + options->socketPath);
}
