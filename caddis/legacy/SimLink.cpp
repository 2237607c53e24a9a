// The way to the emulator simulator: a handler bound in this process, else the
// SOCK_SEQPACKET socket that EMULATOR_SIM names, one request and one reply frame
// per call. The connection belongs to the process that made it (a forked child
// makes its own). A call that gets no answer drops the connection, so a late
// reply can never answer the next request.
#include "caddis/legacy/SimLink.h"

#include "caddis/legacy/Debug.h"
#include "caddis/legacy/EmulatorProtocol.h"
#include "caddis/legacy/LegacyTest.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace caddis::legacy {

namespace {

// How long a reply may take before the connection is dropped.
constexpr int kReplyLimitMs = 5000;

// There is one per process, and every field is under mutex. A bound handler is used instead of the
// socket. owner and path show when the socket came from another process or another environment
// value.
struct Link {
    std::mutex mutex;
    CaddisEmulatorHandler handler = nullptr;
    void* context = nullptr;
    platform::UniqueFd fd;
    pid_t owner = 0;
    std::string path;
};

Link& TheLink() {
    static Link link;
    return link;
}

std::string SocketPath() {
    const char* v = std::getenv(emulator::kSimEnv);
    return v ? v : "";
}

bool Connect(Link& l, const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path needs room for the terminator, which memcpy copies along with the path.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        DebugText("the simulator socket path is empty or too long");
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // SOCK_CLOEXEC keeps the socket out of programs this process execs. On any failure the link is
    // left as it was.
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.Valid() || ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        DebugText("connect(" + path + "): " + std::strerror(errno));
        return false;
    }
    l.fd = std::move(fd);
    l.owner = ::getpid();
    l.path = path;
    return true;
}

std::optional<std::vector<BYTE>> Exchange(Link& l, const std::vector<BYTE>& frame) {
    if (l.handler) {
        std::vector<BYTE> reply(pindle::frame::kMaxPayload + pindle::frame::kReplyHeader);
        // The handler fills a buffer sized for the largest reply and answers its length; 0 means
        // no reply.
        const DWORD n = l.handler(l.context, frame.data(), static_cast<DWORD>(frame.size()), reply.data(),
                                  static_cast<DWORD>(reply.size()));
        if (n == 0)
            return std::nullopt;
        reply.resize(n);
        return reply;
    }
    const std::string path = SocketPath();
    // The environment is read on each call. A socket made before a fork, or for a different path,
    // is closed and replaced.
    if (l.fd.Valid() && (l.owner != ::getpid() || l.path != path))
        l.fd.Reset();
    if (!l.fd.Valid() && !Connect(l, path))
        return std::nullopt;
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE. A short send also
    // counts as failure.
    if (::send(l.fd.Get(), frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
        DebugText(std::string("send to the simulator: ") + std::strerror(errno));
        l.fd.Reset();
        return std::nullopt;
    }
    pollfd p{l.fd.Get(), POLLIN, 0};
    if (::poll(&p, 1, kReplyLimitMs) <= 0) {
        DebugText("the simulator gave no reply within the time limit");
        l.fd.Reset();
        return std::nullopt;
    }
    std::vector<BYTE> reply(pindle::frame::kMaxPayload + pindle::frame::kReplyHeader);
    // Each recv takes one record of the sequenced-packet socket; 0 means the simulator closed its
    // end.
    const ssize_t n = ::recv(l.fd.Get(), reply.data(), reply.size(), 0);
    if (n <= 0) {
        DebugText("the simulator hung up");
        l.fd.Reset();
        return std::nullopt;
    }
    reply.resize(static_cast<std::size_t>(n));
    return reply;
}

} // namespace

bool SimulatorNamed() {
    Link& l = TheLink();
    std::lock_guard lock(l.mutex);
    // Only reports whether a simulator is named; no connection is attempted.
    return l.handler || !SocketPath().empty();
}

std::optional<pindle::frame::Reply> SimCall(const pindle::frame::Request& request) {
    Link& l = TheLink();
    std::lock_guard lock(l.mutex);
    // The lock spans the whole exchange, so concurrent callers take turns and each reply belongs
    // to its own request. A malformed reply leaves the connection open.
    auto bytes = Exchange(l, pindle::frame::Encode(request));
    if (!bytes)
        return std::nullopt;
    auto reply = pindle::frame::DecodeReply(*bytes);
    if (!reply)
        DebugText("a malformed reply from the simulator");
    return reply;
}

void BindSimHandler(CaddisEmulatorHandler handler, void* context) {
    Link& l = TheLink();
    std::lock_guard lock(l.mutex);
    l.handler = handler;
    l.context = context;
    // Binding closes any socket. With a null handler, the next call reconnects through the
    // environment variable.
    l.fd.Reset();
}

} // namespace caddis::legacy
