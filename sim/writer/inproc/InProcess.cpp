/*
 * Builds the binding from the bus and the PindleTest frame-handler binder.
 */
#include "sim/writer/inproc/InProcess.h"

#include "pindle/PindleTest.h"

namespace sim {

InProcessWriters::InProcessWriters(WriterBus& bus) : InProcessBinding(bus, &PindleTest_BindFrameHandler) {}

} // namespace sim
