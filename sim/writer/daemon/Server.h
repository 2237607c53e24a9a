// Serves a bus on a Unix SOCK_SEQPACKET socket: one request frame in, one reply
// frame out, any number of clients (the host and the control client), one thread.
#pragma once

#include "sim/writer/daemon/Scenario.h"

#include <atomic>
#include <string>

namespace sim {

class Server {
public:
    Server(WriterBus& bus, BusPacing pacing) : m_bus(bus), m_pacing(pacing) {}
    // Binds the socket; false with a reason when it cannot (another simulator
    // serves there, or the path is not ours to replace).
    bool Listen(const std::string& path, std::string& error);
    // Serves until `stop` is set or a client asks to stop; removes the socket.
    void Run(const std::atomic<bool>& stop);

private:
    WriterBus& m_bus;
    BusPacing m_pacing;
    std::string m_path;
    int m_listen = -1;
};

} // namespace sim
