/*
 * Serves devices from a simulator by swapping request and reply frames over a channel.
 * SocketChannel sends each frame as one packet on a Unix seqpacket socket, while InProcessChannel
 * hands it to a bound handler function. SimBackend enumerates and opens through the channel,
 * turning the simulator's numeric ids into decimal keys and each opened id into a SimDevice. Each
 * SimDevice method builds one request, calls Exchange and checks the reply's ok flag, value and
 * payload. Both channels run each exchange under a mutex, so one thread's request and reply are
 * never interleaved with another's.
 */
#include "pindle/SimBackend.h"
#include "pindle/Trace.h"

#include <algorithm>
#include <atomic>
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

// Uses the steady clock, so deadlines are not disturbed when the system's clock is set.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

enum class Wait { Ready, TimedOut, Broken };

// Waits for `events` on fd until the deadline.
Wait WaitFor(int fd, short events, long long deadline) {
    // Each round polls only for the time left to the deadline, so an EINTR restarts the wait
    // without lengthening it. A poll result of 0 means the deadline passed.
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0)
            return Wait::TimedOut;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Trace("poll(): %s", ErrnoText(errno).c_str());
            return Wait::Broken;
        }
        if (n == 0)
            return Wait::TimedOut;
        // A hang-up with data still queued lets the data be read first.
        return (p.revents & events) != 0 ? Wait::Ready : Wait::Broken;
    }
}

// A device named by the simulator's handle number. Every request carries m_handle so the simulator
// knows which open device it concerns.
class SimDevice final : public Device {
public:
    SimDevice(std::shared_ptr<SimChannel> channel, DWORD handle)
        : m_channel(std::move(channel)), m_handle(handle) {}

    bool SetCmd(std::span<const BYTE> block) override { return Send(frame::Op::Cmd, block); }
    bool GetAck(std::span<BYTE> block) override { return Fetch(frame::Op::Ack, {}, block); }
    bool Write(std::span<const BYTE> data) override { return Send(frame::Op::Write, data); }
    bool Read(std::span<BYTE> buffer) override { return Fetch(frame::Op::Read, {}, buffer); }
    bool SetFeature(std::span<const BYTE> report) override { return Send(frame::Op::SetFeature, report); }
    // The caller's buffer goes out as the payload, so its byte 0, the report id, reaches the
    // simulator with the request.
    bool GetFeature(std::span<BYTE> report) override {
        std::vector<BYTE> request(report.begin(), report.end());
        return Fetch(frame::Op::GetFeature, request, report);
    }
    // A writer that stopped answering cannot take the close either; the handle goes
    // all the same, as the device it named is gone for this host.
    bool Close() override {
        // Once the device is silent, no close is sent at all, and true lets QZ_CloseDevice drop
        // the handle.
        if (m_silent.load())
            return true;
        auto reply = Call({frame::Op::Close, 0, m_handle, 0, 0, {}});
        // If this close itself runs out of time, Call has just set m_silent, so the close still
        // counts as done.
        return m_silent.load() || (reply && reply->ok);
    }
    bool Connected() override {
        auto reply = Call({frame::Op::ConnectStatus, 0, m_handle, 0, 0, {}});
        return reply && reply->ok && reply->value != 0;
    }
    bool Info(WORD& vendorId, WORD& productId, WORD& release) override {
        auto reply = Call({frame::Op::DeviceInfo, 0, m_handle, 0, 0, {}});
        if (!reply || !reply->ok || reply->payload.size() < 2)
            return false;
        // The value packs both ids: vendor in the low 16 bits, product in the high 16. The release
        // comes from the first two payload bytes, which is why a shorter payload fails.
        vendorId = static_cast<WORD>(reply->value);
        productId = static_cast<WORD>(reply->value >> 16);
        release = frame::GetU16(reply->payload.data());
        return true;
    }
    bool ReportLengths(WORD& in, WORD& out) override {
        auto reply = Call({frame::Op::ReportLengths, 0, m_handle, 0, 0, {}});
        if (!reply || !reply->ok)
            return false;
        in = static_cast<WORD>(reply->value);
        // Packed as in Info: input length in the low half, output length in the high half.
        out = static_cast<WORD>(reply->value >> 16);
        return true;
    }
    // The simulator answers at once: a report it does not take or give within the
    // slice comes back as "not yet", and the caller's wait stands for the slice.
    int ReportSlice(bool write, std::span<BYTE> report, DWORD /*sliceMs*/, DWORD& waitedMs) override {
        waitedMs = 0;
        if (report.size() > frame::kMaxPayload)
            return -1;
        // The fourth field gives the direction (1 write, 0 read) and the fifth the report's
        // length. Only a write carries the report bytes.
        frame::Request request{
            frame::Op::ReportSlice, 0, m_handle, write ? 1u : 0u, static_cast<DWORD>(report.size()), {}};
        if (write)
            request.payload.assign(report.begin(), report.end());
        auto reply = Call(request);
        if (!reply || !reply->ok)
            return -1;
        // A value of 0 is the simulator's "not yet", returned as 0 so the caller asks again.
        if (reply->value == 0)
            return 0;
        // A report moves whole or not at all: a short one is a failed transfer.
        if (write ? reply->value != report.size() : reply->payload.size() != report.size()) {
            Trace("handle %u: a report of %zu bytes moved %zu", m_handle, report.size(),
                  write ? static_cast<std::size_t>(reply->value) : reply->payload.size());
            return -1;
        }
        if (!write)
            std::memcpy(report.data(), reply->payload.data(), report.size());
        return 1;
    }
    int Control(BYTE requestType, BYTE request, std::span<BYTE> data) override {
        const bool in = (requestType & 0x80) != 0;
        // The expected input length travels in the request's WORD field, so no more than 0xFFFF
        // bytes can be asked for.
        if (data.size() > 0xFFFF)
            return -1;
        frame::Request r{frame::Op::UsbControl,
                         static_cast<WORD>(in ? data.size() : 0),
                         m_handle,
                         requestType,
                         request,
                         {}};
        if (!in)
            r.payload.assign(data.begin(), data.end());
        return Moved(Call(r), in, data);
    }
    int Bulk(BYTE endpoint, std::span<BYTE> data) override {
        const bool in = (endpoint & 0x80) != 0;
        if (data.size() > frame::kMaxPayload)
            return -1;
        // Only an IN transfer states how many bytes it wants; an OUT transfer sends its bytes as
        // the payload.
        frame::Request r{
            frame::Op::UsbBulk, 0, m_handle, endpoint, in ? static_cast<DWORD>(data.size()) : 0u, {}};
        if (!in)
            r.payload.assign(data.begin(), data.end());
        return Moved(Call(r), in, data);
    }

private:
    // The bytes a control or bulk transfer moved (a read's come in the payload).
    static int Moved(const std::optional<frame::Reply>& reply, bool in, std::span<BYTE> data) {
        if (!reply || !reply->ok)
            return -1;
        // For OUT the simulator's count is clamped to the buffer, so 100 reported for 64 sent
        // gives 64. For IN, at most the buffer's size is copied and returned.
        if (!in)
            return static_cast<int>(std::min<DWORD>(reply->value, static_cast<DWORD>(data.size())));
        const std::size_t n = std::min(reply->payload.size(), data.size());
        std::memcpy(data.data(), reply->payload.data(), n);
        return static_cast<int>(n);
    }

    // One exchange, unless the writer already let one run out of time unanswered.
    std::optional<frame::Reply> Call(const frame::Request& request) {
        // A refused call never reaches the channel, so a writer that stopped answering costs no
        // further time limits.
        if (m_silent.load()) {
            Trace("handle %u: writer did not answer before; call %u refused", m_handle,
                  static_cast<unsigned>(request.op));
            return std::nullopt;
        }
        ExchangeFailure failure = ExchangeFailure::None;
        auto reply = m_channel->Exchange(request, failure);
        // Only a timeout marks the device silent. A broken or refused exchange leaves later calls
        // free to try, and SocketChannel reconnects on the next one.
        if (!reply && failure == ExchangeFailure::NoAnswer) {
            m_silent.store(true);
            Trace("handle %u: no answer within the time limit; later calls fail until it is opened again",
                  m_handle);
        } else if (reply && !reply->ok) {
            Trace("handle %u: call %u refused by the writer", m_handle, static_cast<unsigned>(request.op));
        }
        return reply;
    }
    bool Send(frame::Op op, std::span<const BYTE> payload) {
        if (payload.size() > frame::kMaxPayload)
            return false;
        auto reply = Call({op, 0, m_handle, 0, 0, {payload.begin(), payload.end()}});
        return reply && reply->ok;
    }
    // The reply must carry exactly the requested number of bytes.
    bool Fetch(frame::Op op, std::vector<BYTE> payload, std::span<BYTE> out) {
        if (out.size() > frame::kMaxPayload)
            return false;
        // The fourth field asks for exactly out.size() bytes, and the payload goes with the
        // request.
        auto reply = Call({op, 0, m_handle, static_cast<DWORD>(out.size()), 0, std::move(payload)});
        if (!reply || !reply->ok)
            return false;
        if (reply->payload.size() != out.size()) {
            Trace("handle %u: %zu bytes came for %zu asked", m_handle, reply->payload.size(), out.size());
            return false;
        }
        if (!out.empty()) // an empty data phase brings an empty payload, whose data() may be null
            std::memcpy(out.data(), reply->payload.data(), out.size());
        return true;
    }

    std::shared_ptr<SimChannel> m_channel;
    DWORD m_handle;
    // Set when the channel reports NoAnswer and never cleared. Only a new Open, which makes a
    // fresh SimDevice, gets a usable device again.
    std::atomic<bool> m_silent{false};
};

} // namespace

// No connection is made here; the first Exchange connects.
SocketChannel::SocketChannel(std::string path, int timeoutMs)
    : m_path(std::move(path)), m_timeoutMs(timeoutMs) {}

SocketChannel::~SocketChannel() = default;

// Sets the socket's receive timeout and records it in m_receiveMs, so Exchange calls setsockopt
// only when the wanted limit changes. For example, 1500 ms becomes 1 s and 500000 µs.
bool SocketChannel::ReceiveWithin(long long ms) {
    const timeval limit{.tv_sec = static_cast<time_t>(ms / 1000),
                        .tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000)};
    if (::setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) != 0)
        return false;
    m_receiveMs = ms;
    return true;
}

// Drops the connection (a late reply must never be taken for the next request's)
// and reports the failure.
std::optional<frame::Reply> SocketChannel::FailLocked(ExchangeFailure why, ExchangeFailure& failure) {
    // Closing the socket discards any reply still on its way, and the next Exchange connects anew.
    m_fd.Reset();
    failure = why;
    // After a timeout the next exchange runs under the shorter grace limit. Any other failure
    // restores the full limit.
    m_unanswered = why == ExchangeFailure::NoAnswer;
    return std::nullopt;
}

ExchangeFailure SocketChannel::ConnectLocked(long long deadline) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero left by the zeroed addr, hence >= rather than
    // >.
    if (m_path.empty() || m_path.size() >= sizeof(addr.sun_path)) {
        Trace("simulator socket path \"%s\" is empty or too long", m_path.c_str());
        return ExchangeFailure::Failed;
    }
    std::memcpy(addr.sun_path, m_path.data(), m_path.size());
    for (;;) {
        // Non-blocking, so connect returns EAGAIN at once when the listener's backlog is full
        // instead of waiting past the deadline.
        platform::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.Valid()) {
            Trace("socket(): %s", ErrnoText(errno).c_str());
            return ExchangeFailure::Failed;
        }
        if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            // From here on the connection blocks, and a receive waits in the
            // kernel under its own time limit: a reply then costs one call, not
            // a poll and a receive. Sends ask not to block each time.
            if (::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0) {
                Trace("fcntl(%s): %s", m_path.c_str(), ErrnoText(errno).c_str());
                return ExchangeFailure::Failed;
            }
            m_fd = std::move(fd);
            m_receiveMs = 0;
            return ExchangeFailure::None;
        }
        const int err = errno;
        // A full backlog is worth waiting for; a missing socket or a refusal is not.
        if (err != EAGAIN && err != EINTR) {
            Trace("connect(%s): %s", m_path.c_str(), ErrnoText(err).c_str());
            return ExchangeFailure::Failed;
        }
        if (NowMs() >= deadline) {
            Trace("connect(%s): the simulator accepts nothing in time", m_path.c_str());
            return ExchangeFailure::NoAnswer;
        }
        // The failed socket is closed as fd leaves scope, and a fresh one is tried every 2 ms
        // until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// One request and its reply under m_mutex: connect if needed, send the whole frame, then receive
// one packet and decode it. All steps share a single deadline set at the start.
std::optional<frame::Reply> SocketChannel::Exchange(const frame::Request& request, ExchangeFailure& failure) {
    std::lock_guard lock(m_mutex);
    failure = ExchangeFailure::None;
    // After an unanswered exchange the next one waits at most kUnansweredGraceMs, so a simulator
    // that stays silent does not cost the full limit on every call.
    const int limitMs = m_unanswered ? std::min(m_timeoutMs, kUnansweredGraceMs) : m_timeoutMs;
    const long long deadline = NowMs() + limitMs;
    if (!m_fd.Valid()) {
        if (const auto why = ConnectLocked(deadline); why != ExchangeFailure::None)
            return FailLocked(why, failure);
    }
    const auto bytes = frame::Encode(request);
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A positive count
        // other than the frame's size ends the exchange as a failure.
        const ssize_t n = ::send(m_fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(bytes.size()))
            break;
        const int err = n < 0 ? errno : 0;
        if (err == EAGAIN || err == EINTR) {
            const Wait wait = WaitFor(m_fd.Get(), POLLOUT, deadline);
            if (wait == Wait::Ready)
                continue;
            if (wait == Wait::TimedOut) {
                Trace("send(%s): the simulator takes nothing within %d ms", m_path.c_str(), limitMs);
                return FailLocked(ExchangeFailure::NoAnswer, failure);
            }
            Trace("send(%s): the connection broke", m_path.c_str());
            return FailLocked(ExchangeFailure::Failed, failure);
        }
        Trace("send(%s): %s", m_path.c_str(), n < 0 ? ErrnoText(err).c_str() : "short frame");
        return FailLocked(ExchangeFailure::Failed, failure);
    }
    // One receive takes one whole packet, so the reused buffer is sized for the largest frame.
    m_in.resize(frame::kMaxFrame);
    auto& in = m_in;
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0) {
            Trace("recv(%s): no reply within %d ms", m_path.c_str(), limitMs);
            return FailLocked(ExchangeFailure::NoAnswer, failure);
        }
        // The limit counts from the request's start. The connection keeps the
        // whole limit from one request to the next and takes the time left only
        // when the send or a signal used more than a millisecond of it.
        const long long want = left < limitMs - 1 ? left : limitMs;
        // Example with limitMs 2000: left 2000 or 1999 keeps want at 2000 and the cached timeout,
        // so no setsockopt is made. Left 1500 sets the timeout to 1500.
        if (m_receiveMs != want && !ReceiveWithin(want)) {
            Trace("setsockopt(%s): %s", m_path.c_str(), ErrnoText(errno).c_str());
            return FailLocked(ExchangeFailure::Failed, failure);
        }
        // The socket blocks here, and SO_RCVTIMEO ends the wait with EAGAIN once the limit passes.
        const ssize_t n = ::recv(m_fd.Get(), in.data(), in.size(), 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue; // the limit ran out (the next round tells) or a signal came
        if (n <= 0) {
            Trace("recv(%s): %s", m_path.c_str(), n < 0 ? ErrnoText(errno).c_str() : "the simulator hung up");
            return FailLocked(ExchangeFailure::Failed, failure);
        }
        auto reply = frame::DecodeReply(std::span<const BYTE>(in.data(), static_cast<std::size_t>(n)));
        if (!reply) {
            Trace("recv(%s): a malformed reply of %zd bytes", m_path.c_str(), n);
            return FailLocked(ExchangeFailure::Failed, failure);
        }
        // A decoded reply lifts the shortened limit for later exchanges.
        m_unanswered = false;
        return reply;
    }
}

// Calls the handler synchronously. The failure code starts as Failed and is cleared only when the
// reply decodes, so this channel never reports NoAnswer and its devices never go silent.
std::optional<frame::Reply> InProcessChannel::Exchange(const frame::Request& request,
                                                       ExchangeFailure& failure) {
    std::lock_guard lock(m_mutex);
    failure = ExchangeFailure::Failed;
    const auto bytes = frame::Encode(request);
    // The handler gets room for a full payload plus the reply header. A length of 0 or beyond that
    // room is treated as no reply.
    m_out.resize(frame::kMaxPayload + frame::kReplyHeader);
    auto& out = m_out;
    const DWORD n = m_handler(m_context, bytes.data(), static_cast<DWORD>(bytes.size()), out.data(),
                              static_cast<DWORD>(out.size()));
    if (n == 0 || n > out.size()) {
        Trace("in-process simulator: no reply to call %u", static_cast<unsigned>(request.op));
        return std::nullopt;
    }
    auto reply = frame::DecodeReply(std::span<const BYTE>(out.data(), n));
    if (reply)
        failure = ExchangeFailure::None;
    return reply;
}

std::vector<std::string> SimBackend::Enumerate(WORD vendorId, WORD productId) {
    return EnumerateFace(vendorId, productId, 0);
}

std::vector<std::string> SimBackend::EnumerateUsb(WORD vendorId, WORD productId) {
    return EnumerateFace(vendorId, productId, frame::kFaceUsb);
}

OpenResult SimBackend::Open(const std::string& key, bool shared, std::unique_ptr<Device>& device) {
    return OpenFace(key, shared, 0, device);
}

OpenResult SimBackend::OpenUsb(const std::string& key, std::unique_ptr<Device>& device) {
    return OpenFace(key, false, frame::kFaceUsb, device);
}

// Face 0 asks for HID devices and kFaceUsb for the vendor face. The payload is a run of 4-byte
// ids, each turned into a decimal key, and a trailing partial id is ignored; an 8-byte payload
// gives two keys.
std::vector<std::string> SimBackend::EnumerateFace(WORD vendorId, WORD productId, WORD face) {
    std::vector<std::string> keys;
    auto reply = m_channel->Exchange({frame::Op::Enum, face, 0, vendorId, productId, {}});
    if (!reply || !reply->ok)
        return keys;
    for (std::size_t i = 0; i + 4 <= reply->payload.size(); i += 4)
        keys.push_back(std::to_string(frame::GetU32(reply->payload.data() + i)));
    return keys;
}

OpenResult SimBackend::OpenFace(const std::string& key, bool shared, WORD face,
                                std::unique_ptr<Device>& device) {
    DWORD id = 0;
    // A key that is not a number fails without sending any request.
    try {
        id = static_cast<DWORD>(std::stoul(key));
    } catch (...) {
        return OpenResult::Failed;
    }
    auto reply = m_channel->Exchange({frame::Op::Open, face, 0, id, shared ? 1u : 0u, {}});
    if (!reply || !reply->ok)
        return OpenResult::Failed;
    // An ok reply with value 0 gives NotOpened, which callers treat as found but not opened.
    if (reply->value == 0)
        return OpenResult::NotOpened;
    // The device shares the backend's channel, so all its calls go over the same connection and
    // lock.
    device = std::make_unique<SimDevice>(m_channel, reply->value);
    return OpenResult::Opened;
}

} // namespace pindle
