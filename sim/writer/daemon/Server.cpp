/*
 * Serves the writer bus over a Unix sequenced-packet socket. Listen must succeed before Run: it
 * rejects bad paths, refuses a live server and replaces a stale socket file. Run then polls the
 * listener and every client, and hands each received frame to the bus. It sends the bus's reply
 * back, after any pacing delay. When stopped, Run closes all descriptors and removes the socket
 * file.
 */
#include "sim/writer/daemon/Server.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    // The path must leave room for the terminating NUL. Because addr was zeroed, the copied path
    // ends NUL-terminated.
    if (path.empty() || path.size() >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

} // namespace

bool Server::Listen(const std::string& path, std::string& error) {
    sockaddr_un addr;
    if (!MakeAddress(path, addr)) {
        error = "socket path too long or empty";
        return false;
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link at the path counts as "not a socket" and is
    // refused.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " exists and is not a socket";
            return false;
        }
        // A socket nobody answers on is left over from a simulator that died.
        const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        const bool alive =
            probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        if (probe >= 0)
            ::close(probe);
        if (alive) {
            error = "another simulator serves on " + path;
            return false;
        }
        ::unlink(path.c_str());
    }
    m_listen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (m_listen < 0) {
        error = std::strerror(errno);
        return false;
    }
    // The umask 0077 during bind gives the socket file owner-only permissions. The old mask is
    // restored right after.
    const mode_t old = ::umask(0077);
    const int rc = ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::umask(old);
    if (rc != 0 || ::listen(m_listen, 16) != 0) {
        error = std::strerror(errno);
        ::close(m_listen);
        m_listen = -1;
        return false;
    }
    m_path = path;
    return true;
}

void Server::Run(const std::atomic<bool>& stop) {
    // Entry 0 is always the listener; clients start at index 1.
    std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
    std::vector<BYTE> in(pindle::frame::kMaxFrame);
    while (!stop && !m_bus.StopRequested()) {
        for (auto& p : fds)
            p.revents = 0;
        // The 100 ms timeout makes the loop check both stop flags at least that often. EINTR and
        // timeouts just go around again.
        const int n = ::poll(fds.data(), fds.size(), 100);
        if (n < 0 && errno != EINTR)
            break;
        if (n <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
                fds.push_back({c, POLLIN, 0});
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            // Hangup or error without POLLIN counts as zero bytes received. Zero bytes means the
            // peer closed, so the client is closed.
            const ssize_t got = (fds[i].revents & POLLIN) ? ::recv(fds[i].fd, in.data(), in.size(), 0) : 0;
            if (got <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                continue;
            }
            const std::span<const BYTE> frame(in.data(), static_cast<std::size_t>(got));
            const auto reply = m_bus.HandleFrame(frame);
            // Pacing models the full-speed bus: the host sees the time real reports take.
            if (m_pacing.frameDelayMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_pacing.frameDelayMs));
            // Every frame except Control and Enum costs one extra millisecond. The frame must hold
            // a full request header for its op to be read.
            if (m_pacing.reportPerMs && got >= static_cast<ssize_t>(pindle::frame::kRequestHeader)) {
                const auto op = static_cast<pindle::frame::Op>(pindle::frame::GetU16(in.data()));
                if (op != pindle::frame::Op::Control && op != pindle::frame::Op::Enum)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // A client that does not take its replies is dropped rather than waited for.
            if (::send(fds[i].fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        // Closed clients are only marked -1 inside the loop and removed here. This keeps the
        // indices valid while iterating.
        std::erase_if(fds, [](const pollfd& p) { return p.fd < 0; });
    }
    for (std::size_t i = 1; i < fds.size(); ++i)
        ::close(fds[i].fd);
    ::close(m_listen);
    m_listen = -1;
    ::unlink(m_path.c_str());
}

} // namespace sim
