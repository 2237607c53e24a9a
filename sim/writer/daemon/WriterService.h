// The writer bus as the simulators' socket server sees it: every frame goes to
// the bus and is answered. A host's handles end with its connection, as a process
// that exits or is killed closes the device files it held.
#pragma once

#include "sim/common/Server.h"
#include "sim/writer/core/WriterBus.h"

namespace sim {

class WriterService final : public FrameService {
public:
    explicit WriterService(WriterBus& bus) : m_bus(bus) {}
    std::optional<std::vector<BYTE>> HandleFrame(std::span<const BYTE> frame,
                                                 ConnectionId connection) override {
        return m_bus.HandleFrame(frame, connection);
    }
    void Disconnected(ConnectionId connection) override { m_bus.Disconnected(connection); }
    bool StopRequested() const override { return m_bus.StopRequested(); }

private:
    WriterBus& m_bus;
};

} // namespace sim
