// One request frame to the emulator simulator and its reply (see SimLink.cpp).
#pragma once

#include "caddis/legacy/LegacyTest.h"
#include "pindle/SimFrame.h"

#include <optional>

namespace caddis::legacy {

// Nothing when the simulator cannot be reached or does not answer.
std::optional<pindle::frame::Reply> SimCall(const pindle::frame::Request& request);
void BindSimHandler(CaddisEmulatorHandler handler, void* context);

} // namespace caddis::legacy
