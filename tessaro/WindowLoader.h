// libtessaro.so's side of its window's module (tessaro/core/WindowModule.h).
#pragma once

namespace tessaro {

// Installs the main object factories with the main window of the window's module,
// and the outside host's smart-programming dialog likewise. Neither loads the
// module: the first window wanted does. Called once while the library attaches.
void InstallWindowModule();

// Lets the window's module go, when one was loaded; the next window wanted loads it
// again. Called while the library detaches, once no window runs.
void UnloadWindowModule();

} // namespace tessaro
