// A library's windows and message boxes in an outside host, under the rule that
// every widget lives on the GUI thread. In a host with a Qt application of its
// own, the window is built and run on the host's GUI thread while the caller
// waits. In a host without one, every window of every library runs on the
// libraries' own GUI thread (platform/library_gui_thread.h), one at a time, with
// a Qt application made there for it, whichever thread asks. A library never
// ends or hangs its host: where no display answers, nothing is shown.
#pragma once

#include "platform/wintypes.h"
#include "qtplatform/Display.h"

#include <functional>
#include <string>

namespace qtplatform {

// Runs `show`, which builds and runs a modal window, where Qt lets it, for
// `viewer`; the platform's window messages of the thread it runs on are served
// meanwhile. False, with nothing run, when no window can be shown: no display
// answers for that viewer, or the host's Qt application has no widgets.
bool RunHostWindow(const std::function<void()>& show, Viewer viewer);

// A library's message box for an outside host: through the host's own message-box
// handler when it installed one, else a Qt box on a display that a person sees,
// else the platform's answer without a handler (the text on standard error).
// Returns the answer.
int ShowHostMessageBox(const std::string& text, const std::string& caption, UINT type);

// Runs a library's long work so that it does not freeze the host: called on the
// GUI thread of a Qt application, every wait of `work` that serves the thread's
// messages also serves the application's events (the host's windows paint and
// answer, its timers run); `work` itself stays on the calling thread, so a
// handler of the host that calls back into the library meets the locks the work
// holds as their owner. On any other thread `work` simply runs.
void RunServingHost(const std::function<void()>& work);

} // namespace qtplatform
