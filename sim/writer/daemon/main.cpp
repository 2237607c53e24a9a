// writer-sim: the writer simulator daemon.
//   writer-sim --socket PATH [--scenario FILE] [--writer "KEYS"]... [--fault "KEYS"]... [--pace]
// Without a scenario or --writer it serves one writer of product id 0x8009 with
// current firmware and a blank chip. --writer adds a writer with scenario keys
// ("pid=0x8007 id=1.2.3.4"), --fault arms a fault ("writer=1 kind=wrong-sum"), both
// after the scenario. Runs until SIGINT/SIGTERM or a "stop" request.
#include "sim/common/Daemon.h"
#include "sim/writer/daemon/Scenario.h"
#include "sim/writer/daemon/WriterService.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const auto options =
        sim::common::ParseDaemonOptions(argc, argv, {.deviceOption = "--writer", .takesPace = true});
    if (!options) {
        std::fprintf(stderr, "usage: writer-sim --socket PATH [--scenario FILE] [--writer KEYS]... [--fault "
                             "KEYS]... [--pace]\n");
        return 2;
    }

    sim::WriterBus bus;
    // The daemon's writers restart on their own as real ones do, so a firmware update
    // runs through to the new firmware; restart=0 turns it off per writer.
    bus.Defaults().restart = true;
    sim::BusPacing pacing;
    if (options->scenario.empty()) {
        if (!options->AddsDevices())
            bus.AddWriter(bus.Defaults());
    } else {
        std::vector<std::string> errors;
        if (!sim::LoadScenario(options->scenario, bus, pacing, errors)) {
            for (const auto& e : errors)
                std::fprintf(stderr, "writer-sim: %s\n", e.c_str());
            return 1;
        }
    }
    if (!sim::common::ApplyRequests("writer-sim", options->requests,
                                    [&](std::string_view line, bool& ok) { return bus.Control(line, ok); }))
        return 1;
    pacing.reportPerMs = pacing.reportPerMs || options->pace;

    sim::WriterService service(bus);
    return sim::common::ServeUntilStopped("writer-sim", service, pacing, options->socketPath,
                                          "writer-sim: " + std::to_string(bus.WriterCount()) +
                                              " writer(s) on " + options->socketPath);
}
