// writer-simctl: the control client of writer-sim.
//   writer-simctl [--socket PATH] REQUEST [key=value ...]
// The socket defaults to $PINDLE_SIM. Requests: state, trace [last=N], trace-clear,
// violations, counters-reset, stop, add <keys>, remove|unplug|plug writer=N,
// fault writer=N kind=..., clear writer=N, romflag, load, store, chip, flash, lock.
#include "pindle/SimBackend.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    std::string path;
    if (const char* env = std::getenv("PINDLE_SIM"))
        path = env;
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "--socket") {
        path = argv[i + 1];
        i += 2;
    }
    if (path.empty() || i >= argc) {
        std::fprintf(stderr, "usage: writer-simctl [--socket PATH] REQUEST [key=value ...]\n");
        return 2;
    }
    std::string line;
    for (; i < argc; ++i)
        line += std::string(line.empty() ? "" : " ") + argv[i];
    pindle::SocketChannel channel(path, 5000);
    pindle::frame::Request request{pindle::frame::Op::Control, 0, 0, 0, 0, pindle::frame::TextPayload(line)};
    auto reply = channel.Exchange(request);
    if (!reply) {
        std::fprintf(stderr, "writer-simctl: no simulator answers on %s\n", path.c_str());
        return 1;
    }
    const std::string text(reply->payload.begin(), reply->payload.end());
    std::fputs(text.c_str(), reply->ok ? stdout : stderr);
    if (!text.empty() && text.back() != '\n')
        std::fputc('\n', reply->ok ? stdout : stderr);
    return reply->ok ? 0 : 1;
}
