#include "sim/common/Server.h"

#include "pindle/SimFrame.h"
#include "platform/winmsg_wire.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sim {

using platform::detail::Fd;

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

} // namespace

bool FrameService::IsBusTraffic(std::span<const BYTE> frame) const {
    if (frame.size() < pindle::frame::kRequestHeader)
        return false;
    const auto op = static_cast<pindle::frame::Op>(pindle::frame::GetU16(frame.data()));
    return op != pindle::frame::Op::Control && op != pindle::frame::Op::Enum;
}

bool SeqPacketServer::Listen(const std::string& path, std::string& error) {
    sockaddr_un addr;
    if (!MakeAddress(path, addr)) {
        error = "socket path too long or empty";
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " exists and is not a socket";
            return false;
        }
        // A socket nobody answers on is left over from a simulator that died.
        Fd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        if (probe.Valid() && ::connect(probe.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            error = "another simulator serves on " + path;
            return false;
        }
        ::unlink(path.c_str());
    }
    Fd listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!listener.Valid()) {
        error = std::strerror(errno);
        return false;
    }
    // Bound and listening under a name of its own first, then renamed into place: a
    // client that sees the socket's path can connect at once (a bound socket that does
    // not listen yet refuses connections).
    std::string staging = path + "." + std::to_string(::getpid()) + ".new";
    sockaddr_un stagingAddr;
    if (!MakeAddress(staging, stagingAddr)) {
        staging = path; // no room for a longer name: bind in place
        stagingAddr = addr;
    }
    ::unlink(staging.c_str());
    const mode_t old = ::umask(0077);
    const int rc = ::bind(listener.Get(), reinterpret_cast<sockaddr*>(&stagingAddr), sizeof(stagingAddr));
    ::umask(old);
    if (rc != 0 || ::listen(listener.Get(), 64) != 0 ||
        (staging != path && ::rename(staging.c_str(), path.c_str()) != 0)) {
        error = std::strerror(errno);
        ::unlink(staging.c_str());
        return false;
    }
    m_listen = std::move(listener);
    m_path = path;
    return true;
}

void SeqPacketServer::Run(const std::atomic<bool>& stop) {
    std::map<ConnectionId, Fd> clients;
    ConnectionId next = 1;
    std::vector<pollfd> fds;
    std::vector<ConnectionId> ids;
    std::vector<BYTE> in(pindle::frame::kMaxFrame);
    auto drop = [&](ConnectionId id) {
        clients.erase(id);
        m_service.Disconnected(id);
    };
    while (!stop && !m_service.StopRequested()) {
        fds.assign(1, pollfd{m_listen.Get(), POLLIN, 0});
        ids.assign(1, 0);
        for (const auto& [id, fd] : clients) {
            fds.push_back({fd.Get(), POLLIN, 0});
            ids.push_back(id);
        }
        const int n = ::poll(fds.data(), fds.size(), 100);
        if (n < 0 && errno != EINTR)
            break;
        if (n <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            Fd c(::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (c.Valid())
                clients.emplace(next++, std::move(c));
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const ssize_t got = (fds[i].revents & POLLIN) ? ::recv(fds[i].fd, in.data(), in.size(), 0) : 0;
            if (got <= 0) {
                drop(ids[i]);
                continue;
            }
            const std::span<const BYTE> frame(in.data(), static_cast<std::size_t>(got));
            const auto reply = m_service.HandleFrame(frame, ids[i]);
            // Pacing models the full-speed bus on an absolute schedule, so the host sees
            // the time real reports take and its own time between them is not added.
            std::this_thread::sleep_until(
                m_pacer.Due(m_service.IsBusTraffic(frame), FramePacer::Clock::now()));
            if (!reply)
                continue;
            // A client that does not take its replies is dropped rather than waited for.
            if (::send(fds[i].fd, reply->data(), reply->size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
                drop(ids[i]);
        }
    }
    while (!clients.empty())
        drop(clients.begin()->first);
    m_listen.Reset();
    ::unlink(m_path.c_str());
}

} // namespace sim
