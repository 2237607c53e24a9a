// A library's windows and message boxes in an outside host, under the rule that
// every widget lives on the GUI thread: in a host without a Qt application, one is
// made for the call on the calling thread; in a host with one, the window is built
// and run on its GUI thread while the caller waits. A library never ends its host:
// where no display answers, nothing is shown.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <string>

namespace qtplatform {

// Runs `show`, which builds and runs a modal window, where Qt lets it; the
// platform's window messages of the thread are served meanwhile. False, with
// nothing run, when no window can be shown: no display answers, or the host's Qt
// application has no widgets.
bool RunHostWindow(const std::function<void()>& show);

// A library's message box for an outside host: through the host's own message-box
// handler when it installed one, else a Qt box when a window can be shown, else
// the platform's answer without a handler (the text on standard error). Returns
// the answer.
int ShowHostMessageBox(const std::string& text, const std::string& caption, UINT type);

} // namespace qtplatform
