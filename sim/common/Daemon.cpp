#include "sim/common/Daemon.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace sim::common {

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

} // namespace

int ServeUntilStopped(const char* program, FrameService& service, BusPacing pacing,
                      const std::string& socketPath, const std::string& banner) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    SeqPacketServer server(service, pacing);
    std::string error;
    if (!server.Listen(socketPath, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    std::printf("%s\n", banner.c_str());
    std::fflush(stdout);
    server.Run(g_stop);
    return 0;
}

} // namespace sim::common
