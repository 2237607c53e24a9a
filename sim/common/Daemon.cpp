/*
 * Holds the steps a daemon's main takes: parse the command line, read the scenario, apply the
 * device and fault requests, then serve. Each step reports its failure on standard error under the
 * program name. Serving ends when a signal sets g_stop, which the server loop watches.
 */
#include "sim/common/Daemon.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace sim::common {

namespace {

// Written by the signal handler and read by the server loop, hence atomic.
std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

} // namespace

bool DaemonOptions::AddsDevices() const {
    for (const auto& r : requests)
        if (r.rfind("add ", 0) == 0)
            return true;
    return false;
}

std::optional<DaemonOptions> ParseDaemonOptions(int argc, char** argv, const DaemonSyntax& syntax) {
    DaemonOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option given as the last word has no value and falls through to the refusal, so
        // "--socket" alone gives nothing.
        const bool hasValue = i + 1 < argc;
        if (arg == "--socket" && hasValue)
            o.socketPath = argv[++i];
        else if (arg == "--scenario" && hasValue)
            o.scenario = argv[++i];
        else if (arg == syntax.deviceOption && hasValue)
            o.requests.push_back(syntax.deviceVerb.empty()
                                     ? std::string(argv[++i])
                                     : std::string(syntax.deviceVerb) + " " + argv[++i]);
        else if (arg == "--fault" && hasValue && syntax.takesFault)
            o.requests.push_back(std::string("fault ") + argv[++i]);
        else if (arg == "--pace" && syntax.takesPace)
            o.pace = true;
        else
            return std::nullopt;
    }
    if (o.socketPath.empty())
        return std::nullopt;
    return o;
}

bool ReadScenarioOrReport(const char* program, const std::string& scenario,
                          const std::vector<SectionRule>& rules, BusPacing& pacing) {
    if (scenario.empty())
        return true;
    std::vector<std::string> errors;
    if (ReadScenario(scenario, rules, pacing, errors))
        return true;
    for (const auto& e : errors)
        std::fprintf(stderr, "%s: %s\n", program, e.c_str());
    return false;
}

bool ApplyRequests(const char* program, const std::vector<std::string>& requests, const ControlFn& control) {
    for (const auto& request : requests) {
        bool ok = false;
        const std::string reply = control(request, ok);
        if (!ok) {
            std::fprintf(stderr, "%s: %s: %s\n", program, request.c_str(), reply.c_str());
            return false;
        }
    }
    return true;
}

int ServeUntilStopped(const char* program, FrameService& service, BusPacing pacing,
                      const std::string& socketPath, const std::string& banner) {
    // The zeroed action sets no SA_RESTART, so blocking calls interrupted by the signal return
    // rather than resume.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Writing to a connection the peer has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    SeqPacketServer server(service, pacing);
    std::string error;
    if (!server.Listen(socketPath, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    // Printed only once the socket listens, and flushed because standard output to a pipe is
    // buffered.
    std::printf("%s\n", banner.c_str());
    std::fflush(stdout);
    server.Run(g_stop);
    return 0;
}

} // namespace sim::common
