// writer-sim: the writer simulator daemon.
//   writer-sim --socket PATH [--scenario FILE] [--writer "KEYS"]... [--fault "KEYS"]... [--pace]
// Without a scenario or --writer it serves one writer of product id 0x8009 with
// current firmware and a blank chip. --writer adds a writer with scenario keys
// ("pid=0x8007 id=1.2.3.4"), --fault arms a fault ("writer=1 kind=wrong-sum"), both
// after the scenario. Runs until SIGINT/SIGTERM or a "stop" request.
#include "sim/common/Daemon.h"
#include "sim/writer/daemon/Scenario.h"
#include "sim/writer/daemon/WriterService.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: writer-sim --socket PATH [--scenario FILE] [--writer KEYS]... [--fault KEYS]... [--pace]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string socketPath, scenario;
    std::vector<std::string> requests; // control lines applied after the scenario
    bool pace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--socket" && i + 1 < argc)
            socketPath = argv[++i];
        else if (arg == "--scenario" && i + 1 < argc)
            scenario = argv[++i];
        else if (arg == "--writer" && i + 1 < argc)
            requests.push_back(std::string("add ") + argv[++i]);
        else if (arg == "--fault" && i + 1 < argc)
            requests.push_back(std::string("fault ") + argv[++i]);
        else if (arg == "--pace")
            pace = true;
        else
            return Usage();
    }
    if (socketPath.empty())
        return Usage();

    sim::WriterBus bus;
    sim::BusPacing pacing;
    const bool addsWriters = std::any_of(requests.begin(), requests.end(),
                                         [](const std::string& r) { return r.rfind("add ", 0) == 0; });
    if (scenario.empty()) {
        if (!addsWriters)
            bus.AddWriter(sim::WriterConfig{});
    } else {
        std::vector<std::string> errors;
        if (!sim::LoadScenario(scenario, bus, pacing, errors)) {
            for (const auto& e : errors)
                std::fprintf(stderr, "writer-sim: %s\n", e.c_str());
            return 1;
        }
    }
    for (const auto& request : requests) {
        bool ok = false;
        const std::string reply = bus.Control(request, ok);
        if (!ok) {
            std::fprintf(stderr, "writer-sim: %s: %s\n", request.c_str(), reply.c_str());
            return 1;
        }
    }
    pacing.reportPerMs = pacing.reportPerMs || pace;

    sim::WriterService service(bus);
    return sim::common::ServeUntilStopped("writer-sim", service, pacing, socketPath,
                                          "writer-sim: " + std::to_string(bus.WriterCount()) +
                                              " writer(s) on " + socketPath);
}
