// Test entries of the transport: bind it to a writer simulator living in the same
// process, so that tests of the layers above run without a daemon or a socket.
// While a handler is bound it takes precedence over PINDLE_SIM and hidraw.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

// Handles one request frame (see SimFrame.h) and writes the reply frame into
// `reply`; returns the reply's length, or 0 when the simulator is unreachable.
using PindleFrameHandler = DWORD (*)(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                                     DWORD replyCapacity);

// Binds the handler (null unbinds). Open handles and the running search are
// dropped either way, so each test starts from a clean transport.
QUILLON_EXPORT void PindleTest_BindFrameHandler(PindleFrameHandler handler, void* context);
