/*
 * Forwards the bus and binder unchanged to the InProcessBinding base.
 */
#include "sim/emulator/inproc/InProcessEmulator.h"

namespace sim {

InProcessEmulator::InProcessEmulator(EmulatorBus& bus, EmulatorBinder bind) : InProcessBinding(bus, bind) {}

} // namespace sim
