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

namespace {

int Usage() {
    std::fprintf(
        stderr, "usage: fennick-sim --socket PATH [--scenario FILE] [--adapter KEYS]... [--fault KEYS]...\n");
    return 2;
}

bool Apply(sim::FennickBus& bus, const std::string& line) {
    bool ok = false;
    const std::string reply = bus.Control(line, ok);
    if (!ok)
        std::fprintf(stderr, "fennick-sim: %s: %s\n", line.c_str(), reply.c_str());
    return ok;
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
        else if (arg == "--adapter" && i + 1 < argc)
            requests.push_back(std::string("add ") + argv[++i]);
        else if (arg == "--fault" && i + 1 < argc)
            requests.push_back(std::string("fault ") + argv[++i]);
        else
            return Usage();
    }
    if (socketPath.empty())
        return Usage();

    sim::FennickBus bus;
    sim::BusPacing pacing;
    if (!scenario.empty()) {
        const std::vector<sim::common::SectionRule> rules = {
            {"adapter",
             [&](const std::string&, const sim::common::KeyList& keys, std::vector<std::string>& errors) {
                 bool ok = false;
                 const auto reply = bus.Control(Line("add", keys), ok);
                 if (!ok)
                     errors.push_back(reply);
             }},
            {"fault",
             [&](const std::string&, const sim::common::KeyList& keys, std::vector<std::string>& errors) {
                 bool ok = false;
                 const auto reply = bus.Control(Line("fault", keys), ok);
                 if (!ok)
                     errors.push_back(reply);
             }},
        };
        std::vector<std::string> errors;
        if (!sim::common::ReadScenario(scenario, rules, pacing, errors)) {
            for (const auto& e : errors)
                std::fprintf(stderr, "fennick-sim: %s\n", e.c_str());
            return 1;
        }
    }
    bool adds = false;
    for (const auto& r : requests)
        adds = adds || r.rfind("add ", 0) == 0;
    if (bus.AdapterCount() == 0 && !adds)
        bus.AddAdapter(sim::AdapterConfig{});
    for (const auto& r : requests)
        if (!Apply(bus, r))
            return 1;
    return sim::common::ServeUntilStopped("fennick-sim", bus, pacing, socketPath,
                                          "fennick-sim: " + std::to_string(bus.AdapterCount()) +
                                              " adapter(s) on " + socketPath);
}
