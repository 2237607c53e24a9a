#include "sim/emulator/inproc/InProcessEmulator.h"

#include <cstring>

namespace sim {

InProcessEmulator::InProcessEmulator(EmulatorBus& bus, EmulatorBinder bind) : m_bus(bus), m_bind(bind) {
    m_bind(&Handle, this);
}

InProcessEmulator::~InProcessEmulator() {
    m_bind(nullptr, nullptr);
}

DWORD InProcessEmulator::Handle(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                                DWORD capacity) {
    auto* self = static_cast<InProcessEmulator*>(context);
    std::lock_guard lock(self->m_mutex);
    const auto out = self->m_bus.HandleFrame(std::span<const BYTE>(request, requestLength), 0);
    if (!out || out->size() > capacity)
        return 0;
    std::memcpy(reply, out->data(), out->size());
    return static_cast<DWORD>(out->size());
}

} // namespace sim
