// The window's module. The Qt main window and the dialogs that only a window shows
// live in a library of their own beside libtessaro.so, which loads it the first
// time a window is wanted (ModuleEntry, or an outside host's ShowSmartBurn): the
// console and an outside program that drives the window-less main object never map
// a GUI library. The module binds Tessaro's logic through libtessaro.so's C++
// interface (tessaro.map) and answers through the two entries below.
#pragma once

#include "platform/wintypes.h"

class CTessaroApp;
namespace smartburn {
struct DialogRequest;
}

namespace tessaro {

// Beside libtessaro.so, whatever folder that was loaded from.
inline constexpr const char* kWindowModuleFile = "libtessaroview.so";

// Runs the main window modally: 1 after it ran, 0 when its start-up failed.
inline constexpr const char* kRunMainWindowEntry = "TessaroRunMainWindow";
using RunMainWindowEntry = DWORD (*)(CTessaroApp* app);

// Runs the outside host's smart-programming dialog: its modal result.
inline constexpr const char* kRunSmartBurnDialogEntry = "TessaroRunSmartBurnDialog";
using RunSmartBurnDialogEntry = int (*)(smartburn::DialogRequest* request);

} // namespace tessaro
