// Scenario files of the writer simulator (INI):
//   [Bus]      pace=1 (one 64-byte report per millisecond), delay=<ms per frame>
//   [Writer1]  pid=0x8009 id=1.2.3.4 fw=0x012D ... count=<copies, IDs counting up in the last byte>
//   [Fault1]   writer=1 kind=usb-fail call=write at=3 count=1
// Writer sections are numbered by their order in the file; keys may stand one
// per line or several on a line separated by spaces.
#pragma once

#include "sim/common/Server.h"
#include "sim/writer/core/WriterBus.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sim {

// Fills the bus from the file; false with the reasons in `errors` (the bus may be half filled).
bool LoadScenario(const std::filesystem::path& file, WriterBus& bus, BusPacing& pacing,
                  std::vector<std::string>& errors);

} // namespace sim
