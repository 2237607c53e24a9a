#include "sim/fennick/inproc/InProcessFennick.h"

#include "pindle/PindleTest.h"

#include <cstring>

namespace sim {

InProcessFennick::InProcessFennick(FennickBus& bus) : m_bus(bus) {
    PindleTest_BindFrameHandler(&Handle, this);
}

InProcessFennick::~InProcessFennick() {
    PindleTest_BindFrameHandler(nullptr, nullptr);
}

DWORD InProcessFennick::Handle(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                               DWORD capacity) {
    auto* self = static_cast<InProcessFennick*>(context);
    std::lock_guard lock(self->m_mutex);
    const auto out = self->m_bus.HandleFrame(std::span<const BYTE>(request, requestLength), 0);
    // An adapter that does not answer looks, in process, like one that cannot be reached.
    if (!out || out->size() > capacity)
        return 0;
    std::memcpy(reply, out->data(), out->size());
    return static_cast<DWORD>(out->size());
}

} // namespace sim
