// Binds the transport library to a simulated adapter bus in the same process,
// for tests that want the host side without a daemon. While the guard lives every
// QZ_* call of the process reaches `bus` (as one connection); hold Lock() to touch
// the bus while another thread may be calling the transport.
#pragma once

#include "sim/fennick/core/FennickBus.h"

#include <mutex>

namespace sim {

class InProcessFennick {
public:
    explicit InProcessFennick(FennickBus& bus);
    ~InProcessFennick();
    InProcessFennick(const InProcessFennick&) = delete;
    InProcessFennick& operator=(const InProcessFennick&) = delete;

    std::unique_lock<std::mutex> Lock() { return std::unique_lock(m_mutex); }
    FennickBus& Bus() { return m_bus; }

private:
    static DWORD Handle(void* context, const BYTE* request, DWORD requestLength, BYTE* reply, DWORD capacity);

    FennickBus& m_bus;
    std::mutex m_mutex;
};

} // namespace sim
