// Binds a host library's frame seam to a simulated bus in the same process, for
// tests without a daemon: while the guard lives every frame the library sends
// reaches `bus` (as one connection) and the bus's answer goes back. Hold Lock()
// to touch the bus while another thread may be calling the library.
#pragma once

#include "platform/wintypes.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace sim {

using FrameHandler = DWORD (*)(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                               DWORD replyCapacity);
// The library's test export that installs a handler (null unbinds).
using FrameBinder = void (*)(FrameHandler handler, void* context);

template <class BusType> class InProcessBinding {
public:
    InProcessBinding(BusType& bus, FrameBinder bind) : m_bus(bus), m_bind(bind) { m_bind(&Handle, this); }
    ~InProcessBinding() { m_bind(nullptr, nullptr); }
    InProcessBinding(const InProcessBinding&) = delete;
    InProcessBinding& operator=(const InProcessBinding&) = delete;

    std::unique_lock<std::mutex> Lock() { return std::unique_lock(m_mutex); }
    BusType& Bus() { return m_bus; }

private:
    static DWORD Handle(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                        DWORD capacity) {
        auto* self = static_cast<InProcessBinding*>(context);
        std::lock_guard lock(self->m_mutex);
        const auto out = Answer(self->m_bus, std::span<const BYTE>(request, requestLength));
        // A bus that does not answer looks, in process, like a device that cannot be reached.
        if (!out || out->size() > capacity)
            return 0;
        std::memcpy(reply, out->data(), out->size());
        return static_cast<DWORD>(out->size());
    }

    // The bus's answer as one connection; a bus whose devices always answer takes no connection.
    static std::optional<std::vector<BYTE>> Answer(BusType& bus, std::span<const BYTE> frame) {
        if constexpr (requires { bus.HandleFrame(frame, 0); })
            return bus.HandleFrame(frame, 0);
        else
            return bus.HandleFrame(frame);
    }

    BusType& m_bus;
    FrameBinder m_bind;
    std::mutex m_mutex;
};

} // namespace sim
