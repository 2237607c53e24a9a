// FennickIap's windows (the adapter box, the report boxes) in an outside host, under
// the rule that every widget lives on the GUI thread: in a host without a Qt
// application, one is made for the call on the calling thread; in a host with one,
// the window is built and run on its GUI thread while the caller waits.
#pragma once

#include <functional>
#include <string>

namespace fennickiap {

// Runs `show`, which builds and runs a modal window, where Qt lets it; the
// platform's window messages of the thread are served meanwhile. False, with
// nothing run, when no window can be shown: no display to connect to, or a
// process whose Qt application has no widgets.
bool RunWindow(const std::function<void()>& show);

// A report's box for an outside host: through the host's own message-box handler
// when it installed one, else a Qt box when a window can be shown, else the
// platform's answer without a handler (the text on standard error).
void ShowReportBox(const std::string& text, const char* caption);

} // namespace fennickiap
