// Whether the application's windows wait on one of their own dialogs. A modal
// dialog, message box or file chooser holds the window's state half-way (an IC
// chosen but its package not yet, an edit not yet taken, an upload not yet
// saved): a second actor acting then would act under it. The toolkit that runs
// the dialogs knows which one is up; the window's logic, which has no toolkit,
// asks here.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tessaro {

// Answers the title of the dialog the windows wait on, none when they wait on none.
// Called on the GUI thread only.
using DialogWaitProbe = std::function<std::optional<std::string>()>;

// Installs the probe; empty: the windows never wait (no toolkit runs dialogs).
// Returns the previous one.
DialogWaitProbe SetDialogWaitProbe(DialogWaitProbe probe);

// The title of the dialog the windows wait on now, none when they wait on none: the
// dialog shown, else the dialog whose answer a window is still acting on.
std::optional<std::string> DialogWaitedOn();

// While it lives, a window acts on the answer of the dialog `title`, on the GUI
// thread, and may serve that thread's messages on the way (waiting for a poll of
// the writer to end): a command served there would act under the half-taken answer,
// which then undoes it, so the window is still waiting on that dialog.
class ScopedDialogAnswer {
public:
    explicit ScopedDialogAnswer(std::string title);
    ~ScopedDialogAnswer();
    ScopedDialogAnswer(const ScopedDialogAnswer&) = delete;
    ScopedDialogAnswer& operator=(const ScopedDialogAnswer&) = delete;
};

} // namespace tessaro
