// Serves a simulated bus on a Unix SOCK_SEQPACKET socket: one request frame in,
// at most one reply frame out, any number of clients (the hosts and the control
// client), each on a connection of its own, one thread. The socket is made
// private to the user (umask 077) and removed when serving ends.
#pragma once

#include "platform/winmsg_wire.h"
#include "platform/wintypes.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/common/FramePacer.h"

namespace sim {

// How the daemon models the speed of the bus.
struct BusPacing {
    bool reportPerMs = false; // one 64-byte report per millisecond, as on a full-speed HID bus
    int frameDelayMs = 0;     // a further delay after every frame
};

using ConnectionId = std::uint64_t;

// What a simulator gives the server.
class FrameService {
public:
    virtual ~FrameService() = default;
    // The reply to one request frame of `connection`; nothing for a device that
    // does not answer (the host's call then runs into its time limit).
    virtual std::optional<std::vector<BYTE>> HandleFrame(std::span<const BYTE> frame,
                                                         ConnectionId connection) = 0;
    // The client closed the connection or was dropped: what it held is released.
    virtual void Disconnected(ConnectionId /*connection*/) {}
    // A "stop" request was served.
    virtual bool StopRequested() const = 0;
    // Frames that move data over the bus (paced), as opposed to enumeration and control.
    virtual bool IsBusTraffic(std::span<const BYTE> frame) const;
};

class SeqPacketServer {
public:
    SeqPacketServer(FrameService& service, BusPacing pacing)
        : m_service(service), m_pacer(pacing.reportPerMs, pacing.frameDelayMs) {}

    // Binds the socket; false with a reason when it cannot (another simulator
    // serves there, or the path is not ours to replace).
    bool Listen(const std::string& path, std::string& error);
    // Serves until `stop` is set or a client asks to stop; removes the socket.
    void Run(const std::atomic<bool>& stop);

private:
    FrameService& m_service;
    FramePacer m_pacer;
    std::string m_path;
    platform::detail::Fd m_listen;
};

} // namespace sim
