/*
 * Binds a FennickBus to the transport library through PindleTest_BindFrameHandler.
 */
#include "sim/fennick/inproc/InProcessFennick.h"

#include "pindle/PindleTest.h"

namespace sim {

InProcessFennick::InProcessFennick(FennickBus& bus) : InProcessBinding(bus, &PindleTest_BindFrameHandler) {}

} // namespace sim
