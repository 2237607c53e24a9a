// PINDLE_SIM may name several simulator sockets separated by ':', so that a
// writer, a debug adapter and an emulator share one simulated bus. Enumeration
// walks the sockets in the order given; a device key says which socket found it,
// so every handle stays with the simulator that issued it.
#pragma once

#include "pindle/Device.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pindle {

// The socket paths of a PINDLE_SIM value, in order, empty parts left out.
std::vector<std::string> SplitSocketList(std::string_view list);

// One backend for the whole list: a plain simulator backend for a single socket.
std::shared_ptr<Backend> MakeSocketListBackend(std::string_view list, int timeoutMs);

} // namespace pindle
