/*
 * Registers a static handler with the test transport hook on construction and unbinds it on
 * destruction; each frame the hook passes in goes to the bus as connection 0, under a mutex that
 * admits one caller at a time.
 */
#include "sim/usbice/inproc/InProcessUsbIce.h"

#include "pindle/PindleTest.h"

#include <cstring>

namespace sim {

InProcessUsbIce::InProcessUsbIce(UsbIceBus& bus) : m_bus(bus) {
    PindleTest_BindFrameHandler(&Handle, this);
}

InProcessUsbIce::~InProcessUsbIce() {
    PindleTest_BindFrameHandler(nullptr, nullptr);
}

DWORD InProcessUsbIce::Handle(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                              DWORD capacity) {
    auto* self = static_cast<InProcessUsbIce*>(context);
    std::lock_guard lock(self->m_mutex);
    const auto out = self->m_bus.HandleFrame(std::span<const BYTE>(request, requestLength), 0);
    // A missing reply or one larger than the caller's buffer returns 0 bytes, never a cut-short
    // frame.
    if (!out || out->size() > capacity)
        return 0;
    std::memcpy(reply, out->data(), out->size());
    return static_cast<DWORD>(out->size());
}

} // namespace sim
