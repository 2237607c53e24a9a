// The writer bus as the simulators' socket server sees it: every frame goes to
// the bus and is answered. A writer's handles outlive the connection that
// opened them, as the writer simulator has always kept them.
#pragma once

#include "sim/common/Server.h"
#include "sim/writer/core/WriterBus.h"

namespace sim {

class WriterService final : public FrameService {
public:
    explicit WriterService(WriterBus& bus) : m_bus(bus) {}
    std::optional<std::vector<BYTE>> HandleFrame(std::span<const BYTE> frame, ConnectionId) override {
        return m_bus.HandleFrame(frame);
    }
    bool StopRequested() const override { return m_bus.StopRequested(); }

private:
    WriterBus& m_bus;
};

} // namespace sim
