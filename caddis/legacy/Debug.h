// Caddis's debug texts (the counterpart of OutputDebugString): silent unless
// CADDIS_DEBUG is set, then one "caddis: " line each on standard error. The
// legacy transports also leave the cause of a failure here (errno, libftdi1's
// message, a time limit). A test may install a sink that receives every text.
#pragma once

#include "caddis/CaddisTest.h"

#include <string_view>

namespace caddis::legacy {

void DebugText(std::string_view text);
// Reached only from the tests' build of the library.
void SetDebugSink(CaddisDebugSink sink);

} // namespace caddis::legacy
