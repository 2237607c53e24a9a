// OCDI_UpdateFW: the adapter's firmware rewritten through its boot loader, under
// the adapter lock for the whole update.
#include "caddis/FirmwareUpdate.h"
#include "caddis/Caddis.h"
#include "caddis/FWIAP.h"
#include "caddis/FennickProtocol.h"

#include <atomic>

namespace caddis {

namespace {
std::atomic<bool> g_updating{false};
} // namespace

// The update serves the caller's messages while it waits for the adapter, and the
// adapter lock is recursive: without this flag a handler on the same thread could
// start a second update, or talk to the adapter, in the middle of one.
bool UpdateRunning() {
    return g_updating.load();
}

} // namespace caddis

QUILLON_EXPORT int OCDI_UpdateFW(const char* hexPath, HWND wnd) {
    if (!hexPath)
        return 1;
    bool expected = false;
    if (!caddis::g_updating.compare_exchange_strong(expected, true))
        return 1;
    int result = 1;
    if (LockFennick(INFINITE)) {
        caddis::CFWIAP iap(fennick::kVendorId, fennick::kProductId);
        result = iap.UpdateFirmware(hexPath, wnd);
        UnLockFennick();
    }
    caddis::g_updating.store(false);
    return result;
}
