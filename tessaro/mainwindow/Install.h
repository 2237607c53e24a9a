// How the main object joins the library: the window-less object for the console
// and outside-program exports, and the main window run by a view.
#pragma once

#include "tessaro/core/AppServices.h"

#include <functional>
#include <memory>

class CTessaroApp;

namespace tessaro {

// The window-less main object (its constructor registers it with the application).
std::unique_ptr<CMainObject> MakeWindowlessMain(CTessaroApp& app);

// Installs the main object factories with the given modal main window. Called
// once while the library attaches, before any export can run.
void InstallMainObjects(std::function<DWORD(CTessaroApp&)> runModal);

// Installs the main object factories with the Qt main window (tessaro/qtview).
void InstallMainWindow();

} // namespace tessaro
