// Binds Caddis's legacy transports to an emulator simulator in the same
// process, for tests without a daemon: while the guard lives both faces (the
// FTDI cable and the driver) of the Caddis loaded in this process reach `bus`.
// The binder is Caddis's CaddisTest_BindEmulator, handed in by the test (which
// may have loaded Caddis itself).
#pragma once

#include "sim/emulator/core/EmulatorBus.h"

#include <mutex>

namespace sim {

using EmulatorHandler = DWORD (*)(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                                  DWORD replyCapacity);
using EmulatorBinder = void (*)(EmulatorHandler handler, void* context);

class InProcessEmulator {
public:
    InProcessEmulator(EmulatorBus& bus, EmulatorBinder bind);
    ~InProcessEmulator();
    InProcessEmulator(const InProcessEmulator&) = delete;
    InProcessEmulator& operator=(const InProcessEmulator&) = delete;

    EmulatorBus& Bus() { return m_bus; }

private:
    static DWORD Handle(void* context, const BYTE* request, DWORD requestLength, BYTE* reply, DWORD capacity);

    EmulatorBus& m_bus;
    EmulatorBinder m_bind;
    std::mutex m_mutex;
};

} // namespace sim
