// The window's module (tessaro/core/WindowModule.h): the entries libtessaro.so binds
// by name when a window is wanted. Everything else of the main window is reached
// through them.
#include "tessaro/core/WindowModule.h"

#include "platform/export.h"
#include "tessaro/qtview/QtRun.h"
#include "tessaro/qtview/SmartRun.h"

#include <type_traits>

QUILLON_EXPORT DWORD TessaroRunMainWindow(CTessaroApp* app) {
    return qtview::RunMainWindowModal(*app);
}

QUILLON_EXPORT int TessaroRunSmartBurnDialog(smartburn::DialogRequest* request) {
    return qtview::RunSmartBurnDialog(*request);
}

// The signatures are the ones the loader casts to.
static_assert(std::is_same_v<decltype(&TessaroRunMainWindow), tessaro::RunMainWindowEntry>);
static_assert(std::is_same_v<decltype(&TessaroRunSmartBurnDialog), tessaro::RunSmartBurnDialogEntry>);
