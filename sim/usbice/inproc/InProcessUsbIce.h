// Binds the transport library to a simulated USB emulator in the same process,
// for tests that want the host side without a daemon. While the guard lives every
// QZ_* call of the process reaches `bus` (as one connection).
#pragma once

#include "sim/usbice/core/UsbIceBus.h"

#include <mutex>

namespace sim {

class InProcessUsbIce {
public:
    explicit InProcessUsbIce(UsbIceBus& bus);
    ~InProcessUsbIce();
    InProcessUsbIce(const InProcessUsbIce&) = delete;
    InProcessUsbIce& operator=(const InProcessUsbIce&) = delete;

private:
    static DWORD Handle(void* context, const BYTE* request, DWORD requestLength, BYTE* reply, DWORD capacity);

    UsbIceBus& m_bus;
    std::mutex m_mutex;
};

} // namespace sim
