// What the rest of Caddis needs to know of a running firmware update.
#pragma once

namespace caddis {

// True while OCDI_UpdateFW runs in this process.
bool UpdateRunning();

} // namespace caddis
