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

int Usage() {
    std::fprintf(stderr, "usage: usbice-sim --socket PATH [--scenario FILE] [--request LINE]...\n");
    return 2;
}

bool Apply(sim::UsbIceBus& bus, const std::string& line, std::vector<std::string>& errors) {
    bool ok = false;
    const std::string reply = bus.Control(line, ok);
    if (!ok)
        errors.push_back(line + ": " + reply);
    return ok;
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
        else if (arg == "--request" && i + 1 < argc)
            requests.push_back(argv[++i]);
        else
            return Usage();
    }
    if (socketPath.empty())
        return Usage();

    sim::UsbIceBus bus;
    sim::BusPacing pacing;
    std::vector<std::string> errors;
    if (!scenario.empty()) {
        const std::vector<sim::common::SectionRule> rules = {
            {"request",
             [&](const std::string&, const sim::common::KeyList& keys, std::vector<std::string>& errs) {
                 Apply(bus, sim::common::Value(keys, "line"), errs);
             }}};
        sim::common::ReadScenario(scenario, rules, pacing, errors);
    }
    for (const auto& r : requests)
        Apply(bus, r, errors);
    for (const auto& e : errors)
        std::fprintf(stderr, "usbice-sim: %s\n", e.c_str());
    if (!errors.empty())
        return 1;
    return sim::common::ServeUntilStopped("usbice-sim", bus, pacing, socketPath,
                                          "usbice-sim: one USB emulator on " + socketPath);
}
