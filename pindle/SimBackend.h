// The backend that talks to the writer simulator, over a socket or in-process.
#pragma once

#include "pindle/Device.h"
#include "pindle/PindleTest.h"
#include "pindle/SimFrame.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pindle {

// Carries one request frame to the simulator and brings its reply back.
class SimChannel {
public:
    virtual ~SimChannel() = default;
    virtual std::optional<frame::Reply> Exchange(const frame::Request& request) = 0;
};

// A Unix SOCK_SEQPACKET connection, opened on first use and again after any
// failure; every step waits at most the call time limit.
class SocketChannel final : public SimChannel {
public:
    explicit SocketChannel(std::string path, int timeoutMs);
    ~SocketChannel() override;
    SocketChannel(const SocketChannel&) = delete;
    SocketChannel& operator=(const SocketChannel&) = delete;

    std::optional<frame::Reply> Exchange(const frame::Request& request) override;
    const std::string& Path() const { return m_path; }

private:
    bool ConnectLocked(long long deadline);
    void DropLocked();

    std::string m_path;
    int m_timeoutMs;
    int m_fd = -1;
    std::vector<BYTE> m_in; // reused: a reply buffer per call would cost more than the call
    std::mutex m_mutex;
};

// A handler in the same process (PindleTest_BindFrameHandler).
class InProcessChannel final : public SimChannel {
public:
    InProcessChannel(PindleFrameHandler handler, void* context) : m_handler(handler), m_context(context) {}
    std::optional<frame::Reply> Exchange(const frame::Request& request) override;

private:
    PindleFrameHandler m_handler;
    void* m_context;
    std::vector<BYTE> m_out;
    std::mutex m_mutex;
};

class SimBackend final : public Backend {
public:
    explicit SimBackend(std::shared_ptr<SimChannel> channel) : m_channel(std::move(channel)) {}
    std::vector<std::string> Enumerate(WORD vendorId, WORD productId) override;
    OpenResult Open(const std::string& key, bool shared, std::unique_ptr<Device>& device) override;
    SimChannel& Channel() { return *m_channel; }

private:
    std::shared_ptr<SimChannel> m_channel;
};

} // namespace pindle
