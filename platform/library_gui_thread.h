// The one thread on which the libraries show their windows and message boxes in a
// host that has no GUI thread of its own. A GUI toolkit binds itself to the
// thread that first starts it and cannot move afterwards, while a host (a
// development environment) calls the libraries from whichever thread it likes:
// every window of every library of the process is therefore made and run on this
// one thread, one after another, for as long as the process (or this library)
// lives, and the asking thread waits for it.
#pragma once

#include "platform/export.h"

#include <functional>

namespace platform {

// Runs `fn` on the libraries' GUI thread, started at the first call, and returns
// once it has run. Calls from several threads run one at a time, in the order they
// came; the caller serves its own thread's messages while it waits (a host's
// message-box handler there still answers). A call made on that thread itself (a
// box that a window raises) runs at once. False, with `fn` not run, once the
// thread has been told to end (the process is ending).
PLATFORM_API bool RunOnLibraryGuiThread(const std::function<void()>& fn);

// Whether this process has started that thread: from then on every library window
// belongs there, whichever toolkit object it finds in the process.
PLATFORM_API bool LibraryGuiThreadStarted();

// Whether the calling thread is that thread.
PLATFORM_API bool OnLibraryGuiThread();

} // namespace platform
