/*
 * Builds one control request from the command line, sends it to a simulator as a Control frame and
 * prints the reply text, on standard output when the simulator accepted it and on standard error
 * otherwise. RunControlClient picks the socket and joins the words, and SendControl does the
 * exchange.
 */
#include "sim/common/ControlClient.h"

#include "pindle/SimBackend.h"
#include "pindle/SocketList.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sim::common {

int RunControlClient(const char* program, int argc, char** argv) {
    std::string path;
    int i = 1;
    // --socket counts only as the first word; after the request word it becomes part of the line.
    if (i + 1 < argc && std::string(argv[i]) == "--socket") {
        path = argv[i + 1];
        i += 2;
    } else if (const char* env = std::getenv("PINDLE_SIM")) {
        const auto sockets = pindle::SplitSocketList(env);
        // PINDLE_SIM is used only without --socket, and only when it names exactly one socket.
        if (sockets.size() > 1) {
            std::fprintf(stderr, "%s: PINDLE_SIM names several simulators; choose one with --socket\n",
                         program);
            return 2;
        }
        if (!sockets.empty())
            path = sockets.front();
    }
    if (path.empty() || i >= argc) {
        std::fprintf(stderr, "usage: %s [--socket PATH] REQUEST [key=value ...]\n", program);
        return 2;
    }
    std::string line;
    // Words are joined by single spaces, so the words trace and last=5 give "trace last=5".
    for (; i < argc; ++i)
        line += std::string(line.empty() ? "" : " ") + argv[i];
    pindle::SocketChannel channel(path, 5000);
    const auto answer = SendControl(channel, line);
    if (!answer) {
        std::fprintf(stderr, "%s: no simulator answers on %s\n", program, path.c_str());
        return 1;
    }
    const std::string& text = answer->text;
    std::fputs(text.c_str(), answer->accepted ? stdout : stderr);
    // The missing line end goes to the same stream as the text.
    if (!text.empty() && text.back() != '\n')
        std::fputc('\n', answer->accepted ? stdout : stderr);
    return answer->accepted ? 0 : 1;
}

std::optional<ControlAnswer> SendControl(pindle::SocketChannel& channel, std::string_view line) {
    pindle::frame::Request request{pindle::frame::Op::Control, 0, 0, 0, 0, pindle::frame::TextPayload(line)};
    auto reply = channel.Exchange(request);
    if (!reply)
        return std::nullopt;
    // A reply that arrives at all gives an answer, even a refusal; only a failed exchange gives
    // nothing.
    return ControlAnswer{reply->ok, std::string(reply->payload.begin(), reply->payload.end())};
}

} // namespace sim::common
