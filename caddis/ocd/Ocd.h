// The on-chip-debug channel inside Caddis: the connect sequence (also run by
// the port-5 connection test) and this process's partial-lock setting.
#pragma once

#include "platform/wintypes.h"

namespace caddis::ocd {

struct PartialLock {
    int on = 0;
    DWORD start = 0;
    DWORD end = 0;
    DWORD step = 0;
};
PartialLock PartialLockSetting();

// Opens the adapter (and, without `openOnly`, powers and attaches the target).
int ConnectAdapter(bool openOnly);

// The top of the fallback ladder of supplies tried on a silent target. The
// ladder can over-drive a low-voltage chip; it stops here.
inline constexpr double kLadderTopVolts = 4.7;

} // namespace caddis::ocd
