/*
 * Moves requests between processes over Unix-domain stream sockets: WriteAll and ReadAll carry
 * exact byte counts across partial transfers, SendFrame writes a header and then the payload, and
 * ReadHeader and ReadReply accept only frames with the protocol's magic and, for replies, the
 * expected type and a bounded length. ListenAt publishes a listening socket under its final name
 * only once it accepts connections. ConnectPeer connects without blocking for ever, removes a
 * socket file that nobody listens on any more, then switches the connection to blocking I/O and
 * keeps it only if the peer runs as the same user.
 */
#include "platform/winmsg_wire.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::detail {
namespace {

// Loops because send may write fewer bytes than asked; MSG_NOSIGNAL makes a closed peer return an
// error here instead of raising SIGPIPE, and a return of 0 also counts as failure.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The path must leave room for its terminating NUL, so it may be at most sizeof sun_path minus one
// characters long.
bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    if (path.size() >= sizeof addr.sun_path) {
        return false;
    }
    addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

// The timeout is applied again before each recv, so it bounds each stall rather than the whole
// read; recv returning 0 means the peer closed.
bool ReadAll(int fd, void* data, std::size_t size, int timeoutMs) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd pfd{fd, POLLIN, 0};
        int r = ::poll(&pfd, 1, timeoutMs);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return false;
        }
        ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendFrame(int fd, std::uint32_t type, const std::vector<char>& payload) {
    // The length goes out truncated to 32 bits, in host byte order like the rest of the header.
    FrameHeader h{kFrameMagic, type, static_cast<std::uint32_t>(payload.size())};
    return WriteAll(fd, &h, sizeof h) && (payload.empty() || WriteAll(fd, payload.data(), payload.size()));
}

std::optional<FrameHeader> ReadHeader(int fd, int timeoutMs) {
    FrameHeader h{};
    if (!ReadAll(fd, &h, sizeof h, timeoutMs) || h.magic != kFrameMagic) {
        return std::nullopt;
    }
    return h;
}

std::optional<std::vector<char>> ReadReply(int fd, std::uint32_t type, std::uint32_t maxLength,
                                           int timeoutMs) {
    auto h = ReadHeader(fd, timeoutMs);
    // The length is checked before the buffer is allocated, so a peer cannot make this side
    // allocate more than maxLength bytes.
    if (!h || h->type != type || h->length > maxLength) {
        return std::nullopt;
    }
    std::vector<char> payload(h->length);
    if (!ReadAll(fd, payload.data(), payload.size(), timeoutMs)) {
        return std::nullopt;
    }
    return payload;
}

bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

Fd ListenAt(const std::string& path, const std::string& temp) {
    sockaddr_un addr{};
    // The final path is checked as well, since peers connect by that name once it is renamed.
    if (!MakeAddress(temp, addr) || path.size() >= sizeof addr.sun_path) {
        return {};
    }
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.Valid()) {
        return {};
    }
    ::unlink(temp.c_str());
    // Renaming only after listen means the final name never points at a socket that refuses
    // connections; a temp name left after any failure is removed.
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener.Get(), 16) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return {};
    }
    return listener;
}

Fd ConnectPeer(const std::string& path) {
    // A peer that lives but does not accept (stopped, or flooded) has a full
    // queue, on which a blocking connect would wait for ever.
    constexpr int kConnectTimeoutMs = 1000;
    constexpr int kConnectRetryMs = 10;
    sockaddr_un addr{};
    if (!MakeAddress(path, addr)) {
        return {};
    }
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.Valid()) {
        return {};
    }
    int r;
    int waited = 0;
    for (;;) {
        r = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        // On a non-blocking Unix socket EAGAIN means the listener's backlog is full; with 10 ms
        // pauses the loop tries about 100 times before giving up after 1000 ms, while EINTR
        // retries at once.
        if (r == 0 || (errno != EINTR && errno != EAGAIN) ||
            (errno == EAGAIN && waited >= kConnectTimeoutMs)) {
            break;
        }
        if (errno == EAGAIN) {
            ::poll(nullptr, 0, kConnectRetryMs);
            waited += kConnectRetryMs;
        }
    }
    if (r != 0) {
        struct stat st {};
        // Refused means nobody listens; the file is removed only when lstat, which does not follow
        // symlinks, shows a socket owned by this user.
        if (errno == ECONNREFUSED && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
            st.st_uid == ::getuid()) {
            ::unlink(path.c_str());
        }
        return {};
    }
    // The frames are written and read blocking, with poll() bounding the reads.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return {};
    }
    // Checked after the switch to blocking mode, so a connection to another user's process is
    // closed and never returned.
    if (!PeerIsSameUser(fd.Get())) {
        return {};
    }
    return fd;
}

} // namespace platform::detail
