/*
 * Exported test hooks: a bound emulator handler becomes the simulator before the driver is opened,
 * so that opening can reach it.
 */
#include "caddis/CaddisTest.h"
#include "caddis/legacy/Debug.h"
#include "caddis/legacy/LegacyTest.h"
#include "caddis/legacy/Primitives.h"
#include "caddis/legacy/SimLink.h"

QUILLON_EXPORT void CaddisTest_BindEmulator(CaddisEmulatorHandler handler, void* context) {
    caddis::legacy::BindSimHandler(handler, context);
    caddis::legacy::OpenDriver();
}

QUILLON_EXPORT void CaddisTest_SetDebugSink(CaddisDebugSink sink) {
    caddis::legacy::SetDebugSink(sink);
}
