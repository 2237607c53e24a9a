// Binds Caddis's legacy transports to an emulator simulator in the same
// process, for tests without a daemon: while the guard lives both faces (the
// FTDI cable and the driver) of the Caddis loaded in this process reach `bus`.
// The binder is Caddis's CaddisTest_BindEmulator, handed in by the test (which
// may have loaded Caddis itself).
#pragma once

#include "sim/common/InProcessBinding.h"
#include "sim/emulator/core/EmulatorBus.h"

namespace sim {

using EmulatorHandler = FrameHandler;
using EmulatorBinder = FrameBinder;

class InProcessEmulator : public InProcessBinding<EmulatorBus> {
public:
    InProcessEmulator(EmulatorBus& bus, EmulatorBinder bind);
};

} // namespace sim
