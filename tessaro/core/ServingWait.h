// Waiting on a window's thread without freezing the window. A caller that must
// answer synchronously, such as a console command whose result is the
// operation's, runs the work on a worker and waits here: the thread keeps serving
// its messages (the worker's steps for the view among them) and, where a GUI
// toolkit runs on it, the toolkit's events, so the window keeps painting and
// answering for as long as the work takes.
#pragma once

#include <functional>

namespace tessaro {

// Installs what serves the GUI toolkit's pending events; it is called only on the
// thread that installed it. Empty: none. Returns the previous one.
std::function<void()> SetToolkitEventServer(std::function<void()> serve);

// Returns once `done` answers true, serving the calling thread meanwhile.
void WaitServing(const std::function<bool()>& done);

} // namespace tessaro
