#include "pindle/SimBackend.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace pindle {

namespace {

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits for `events` on fd until the deadline; false on time-out or error.
bool WaitFor(int fd, short events, long long deadline) {
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        return (p.revents & events) != 0;
    }
}

class SimDevice final : public Device {
public:
    SimDevice(std::shared_ptr<SimChannel> channel, DWORD handle)
        : m_channel(std::move(channel)), m_handle(handle) {}

    bool SetCmd(std::span<const BYTE> block) override { return Send(frame::Op::Cmd, block); }
    bool GetAck(std::span<BYTE> block) override { return Fetch(frame::Op::Ack, {}, block); }
    bool Write(std::span<const BYTE> data) override { return Send(frame::Op::Write, data); }
    bool Read(std::span<BYTE> buffer) override { return Fetch(frame::Op::Read, {}, buffer); }
    bool SetFeature(std::span<const BYTE> report) override { return Send(frame::Op::SetFeature, report); }
    bool GetFeature(std::span<BYTE> report) override {
        std::vector<BYTE> request(report.begin(), report.end());
        return Fetch(frame::Op::GetFeature, request, report);
    }
    bool Close() override {
        auto reply = m_channel->Exchange({frame::Op::Close, 0, m_handle, 0, 0, {}});
        return reply && reply->ok;
    }
    bool Connected() override {
        auto reply = m_channel->Exchange({frame::Op::ConnectStatus, 0, m_handle, 0, 0, {}});
        return reply && reply->ok && reply->value != 0;
    }

private:
    bool Send(frame::Op op, std::span<const BYTE> payload) {
        if (payload.size() > frame::kMaxPayload)
            return false;
        auto reply = m_channel->Exchange({op, 0, m_handle, 0, 0, {payload.begin(), payload.end()}});
        return reply && reply->ok;
    }
    // The reply must carry exactly the requested number of bytes.
    bool Fetch(frame::Op op, std::vector<BYTE> payload, std::span<BYTE> out) {
        if (out.size() > frame::kMaxPayload)
            return false;
        auto reply =
            m_channel->Exchange({op, 0, m_handle, static_cast<DWORD>(out.size()), 0, std::move(payload)});
        if (!reply || !reply->ok || reply->payload.size() != out.size())
            return false;
        std::memcpy(out.data(), reply->payload.data(), out.size());
        return true;
    }

    std::shared_ptr<SimChannel> m_channel;
    DWORD m_handle;
};

} // namespace

SocketChannel::SocketChannel(std::string path, int timeoutMs)
    : m_path(std::move(path)), m_timeoutMs(timeoutMs) {}

SocketChannel::~SocketChannel() {
    std::lock_guard lock(m_mutex);
    DropLocked();
}

void SocketChannel::DropLocked() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool SocketChannel::ConnectLocked(long long deadline) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (m_path.empty() || m_path.size() >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, m_path.data(), m_path.size());
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            m_fd = fd;
            return true;
        }
        const int err = errno;
        ::close(fd);
        // A full backlog is worth waiting for; a missing socket or a refusal is not.
        if (err != EAGAIN && err != EINTR)
            return false;
        if (NowMs() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::optional<frame::Reply> SocketChannel::Exchange(const frame::Request& request) {
    std::lock_guard lock(m_mutex);
    const long long deadline = NowMs() + m_timeoutMs;
    if (m_fd < 0 && !ConnectLocked(deadline))
        return std::nullopt;
    const auto bytes = frame::Encode(request);
    for (;;) {
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(bytes.size()))
            break;
        if (n < 0 && (errno == EAGAIN || errno == EINTR) && WaitFor(m_fd, POLLOUT, deadline))
            continue;
        DropLocked();
        return std::nullopt;
    }
    m_in.resize(frame::kMaxFrame);
    auto& in = m_in;
    for (;;) {
        if (!WaitFor(m_fd, POLLIN, deadline)) {
            // A late reply must never be taken for the next request's: start afresh.
            DropLocked();
            return std::nullopt;
        }
        const ssize_t n = ::recv(m_fd, in.data(), in.size(), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            DropLocked();
            return std::nullopt;
        }
        auto reply = frame::DecodeReply(std::span<const BYTE>(in.data(), static_cast<std::size_t>(n)));
        if (!reply)
            DropLocked();
        return reply;
    }
}

std::optional<frame::Reply> InProcessChannel::Exchange(const frame::Request& request) {
    std::lock_guard lock(m_mutex);
    const auto bytes = frame::Encode(request);
    m_out.resize(frame::kMaxPayload + frame::kReplyHeader);
    auto& out = m_out;
    const DWORD n = m_handler(m_context, bytes.data(), static_cast<DWORD>(bytes.size()), out.data(),
                              static_cast<DWORD>(out.size()));
    if (n == 0 || n > out.size())
        return std::nullopt;
    return frame::DecodeReply(std::span<const BYTE>(out.data(), n));
}

std::vector<std::string> SimBackend::Enumerate(WORD vendorId, WORD productId) {
    std::vector<std::string> keys;
    auto reply = m_channel->Exchange({frame::Op::Enum, 0, 0, vendorId, productId, {}});
    if (!reply || !reply->ok)
        return keys;
    for (std::size_t i = 0; i + 4 <= reply->payload.size(); i += 4)
        keys.push_back(std::to_string(frame::GetU32(reply->payload.data() + i)));
    return keys;
}

OpenResult SimBackend::Open(const std::string& key, bool shared, std::unique_ptr<Device>& device) {
    DWORD id = 0;
    try {
        id = static_cast<DWORD>(std::stoul(key));
    } catch (...) {
        return OpenResult::Failed;
    }
    auto reply = m_channel->Exchange({frame::Op::Open, 0, 0, id, shared ? 1u : 0u, {}});
    if (!reply || !reply->ok)
        return OpenResult::Failed;
    if (reply->value == 0)
        return OpenResult::NotOpened;
    device = std::make_unique<SimDevice>(m_channel, reply->value);
    return OpenResult::Opened;
}

} // namespace pindle
