#include "sim/writer/inproc/InProcess.h"

#include "pindle/PindleTest.h"

#include <cstring>

namespace sim {

InProcessWriters::InProcessWriters(WriterBus& bus) : m_bus(bus) {
    PindleTest_BindFrameHandler(&Handle, this);
}

InProcessWriters::~InProcessWriters() {
    PindleTest_BindFrameHandler(nullptr, nullptr);
}

DWORD InProcessWriters::Handle(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                               DWORD capacity) {
    auto* self = static_cast<InProcessWriters*>(context);
    std::lock_guard lock(self->m_mutex);
    const auto out = self->m_bus.HandleFrame(std::span<const BYTE>(request, requestLength));
    if (out.size() > capacity)
        return 0;
    std::memcpy(reply, out.data(), out.size());
    return static_cast<DWORD>(out.size());
}

} // namespace sim
