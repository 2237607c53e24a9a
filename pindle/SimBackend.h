// The backend that talks to the writer simulator, over a socket or in-process.
#pragma once

#include "pindle/Device.h"
#include "pindle/PindleTest.h"
#include "pindle/SimFrame.h"
#include "platform/unique_fd.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pindle {

// Why an exchange brought no reply: the peer was reached but said nothing within the
// time limit (a frozen or hung writer), or anything else (gone, refused, garbled).
enum class ExchangeFailure { None, NoAnswer, Failed };

// How long a call waits once the simulator has left one unanswered.
inline constexpr int kUnansweredGraceMs = 200;

// Carries one request frame to the simulator and brings its reply back.
class SimChannel {
public:
    virtual ~SimChannel() = default;
    std::optional<frame::Reply> Exchange(const frame::Request& request) {
        ExchangeFailure failure = ExchangeFailure::None;
        return Exchange(request, failure);
    }
    // As above; on failure `failure` says why.
    virtual std::optional<frame::Reply> Exchange(const frame::Request& request, ExchangeFailure& failure) = 0;
};

// A Unix SOCK_SEQPACKET connection, opened on first use and again after any
// failure; every step waits at most the call time limit. Once the simulator has
// let a call run out of time unanswered, the calls after it wait only a short
// grace until one is answered again: the whole bus is frozen, and each of the
// searches a connection makes (one per product id) would otherwise cost the full
// limit again.
class SocketChannel final : public SimChannel {
public:
    explicit SocketChannel(std::string path, int timeoutMs);
    ~SocketChannel() override;
    SocketChannel(const SocketChannel&) = delete;
    SocketChannel& operator=(const SocketChannel&) = delete;

    using SimChannel::Exchange;
    std::optional<frame::Reply> Exchange(const frame::Request& request, ExchangeFailure& failure) override;
    const std::string& Path() const { return m_path; }

private:
    ExchangeFailure ConnectLocked(long long deadline);
    bool ReceiveWithin(long long ms);
    std::optional<frame::Reply> FailLocked(ExchangeFailure why, ExchangeFailure& failure);

    std::string m_path;
    int m_timeoutMs;
    bool m_unanswered = false; // the last call ran out of time without a reply
    platform::UniqueFd m_fd;
    long long m_receiveMs = 0; // the receive time limit the connection has now, 0 for none
    std::vector<BYTE> m_in;    // reused: a reply buffer per call would cost more than the call
    std::mutex m_mutex;
};

// A handler in the same process (PindleTest_BindFrameHandler).
class InProcessChannel final : public SimChannel {
public:
    InProcessChannel(PindleFrameHandler handler, void* context) : m_handler(handler), m_context(context) {}
    using SimChannel::Exchange;
    std::optional<frame::Reply> Exchange(const frame::Request& request, ExchangeFailure& failure) override;

private:
    PindleFrameHandler m_handler;
    void* m_context;
    std::vector<BYTE> m_out;
    std::mutex m_mutex;
};

// Devices of this backend stop talking to a writer that let an exchange run out
// of time without a word: every later call on that handle fails at once, until
// the writer is opened again. A writer that answers, even wrongly, keeps its
// handle, so the callers' retries still serve it.
class SimBackend final : public Backend {
public:
    explicit SimBackend(std::shared_ptr<SimChannel> channel) : m_channel(std::move(channel)) {}
    std::vector<std::string> Enumerate(WORD vendorId, WORD productId) override;
    OpenResult Open(const std::string& key, bool shared, std::unique_ptr<Device>& device) override;
    std::vector<std::string> EnumerateUsb(WORD vendorId, WORD productId) override;
    OpenResult OpenUsb(const std::string& key, std::unique_ptr<Device>& device) override;
    SimChannel& Channel() { return *m_channel; }

private:
    std::vector<std::string> EnumerateFace(WORD vendorId, WORD productId, WORD face);
    OpenResult OpenFace(const std::string& key, bool shared, WORD face, std::unique_ptr<Device>& device);

    std::shared_ptr<SimChannel> m_channel;
};

} // namespace pindle
