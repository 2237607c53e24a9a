// Test entry of the legacy transports: binds both faces (the FTDI cable and the
// kernel driver) to an emulator simulator living in the same process. While a
// handler is bound it takes precedence over EMULATOR_SIM and libftdi1. Binding
// also opens the driver face again, as a fresh start of the library would.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

// Handles one request frame (pindle/SimFrame.h) and writes the reply frame into
// `reply`; returns the reply's length, or 0 when the simulator cannot be reached.
using CaddisEmulatorHandler = DWORD (*)(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                                        DWORD replyCapacity);

QUILLON_EXPORT void CaddisTest_BindEmulator(CaddisEmulatorHandler handler, void* context);
