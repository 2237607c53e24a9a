// Test entries of Caddis (not part of its interface for hosts).
#pragma once

#include "platform/export.h"

// Receives every debug text as written (null: none).
using CaddisDebugSink = void (*)(const char* text);
QUILLON_EXPORT void CaddisTest_SetDebugSink(CaddisDebugSink sink);
