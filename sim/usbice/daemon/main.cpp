// usbice-sim: the USB emulator simulator daemon.
//   usbice-sim --socket PATH [--scenario FILE] [--request "LINE"]...
// Serves one USB emulator (vendor id 0x3A51, product id 0x8002). Scenario sections:
//   [Bus] pace=1 delay=MS   [Request1] line=capture area=0 status=2 value=1 index=3
// --request lines (control requests, see UsbIceBus.h) apply after the scenario.
// Runs until SIGINT/SIGTERM or "stop".
#include "sim/common/Daemon.h"
#include "sim/common/Scenario.h"
#include "sim/usbice/core/UsbIceBus.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool Apply(sim::UsbIceBus& bus, const std::string& line, std::vector<std::string>& errors) {
    bool ok = false;
    const std::string reply = bus.Control(line, ok);
    if (!ok)
        errors.push_back(line + ": " + reply);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = sim::common::ParseDaemonOptions(
        argc, argv, {.deviceOption = "--request", .deviceVerb = "", .takesFault = false});
    if (!options) {
        std::fprintf(stderr, "usage: usbice-sim --socket PATH [--scenario FILE] [--request LINE]...\n");
        return 2;
    }

    sim::UsbIceBus bus;
    sim::BusPacing pacing;
    std::vector<std::string> errors;
    // Every refused section and request is reported, not only the first.
    if (!options->scenario.empty()) {
        const std::vector<sim::common::SectionRule> rules = {
            {"request",
             [&](const std::string&, const sim::common::KeyList& keys, std::vector<std::string>& errs) {
                 Apply(bus, sim::common::Value(keys, "line"), errs);
             }}};
        sim::common::ReadScenario(options->scenario, rules, pacing, errors);
    }
    for (const auto& r : options->requests)
        Apply(bus, r, errors);
    for (const auto& e : errors)
        std::fprintf(stderr, "usbice-sim: %s\n", e.c_str());
    if (!errors.empty())
        return 1;
    return sim::common::ServeUntilStopped("usbice-sim", bus, pacing, options->socketPath,
                                          "usbice-sim: one USB emulator on " + options->socketPath);
}
