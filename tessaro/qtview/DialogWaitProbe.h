// The toolkit's side of tessaro/core/DialogWait.h: Qt keeps the stack of modal
// windows, and every dialog, message box and file chooser of the windows runs
// modally on it, so the one on top is what the windows wait on. The RFID and
// P-Timer windows run modally too, but they take the main window's place and
// answer commands themselves: they are marked, and waiting on them is no wait.
#pragma once

#include "tessaro/core/DialogWait.h"

class QWidget;

namespace qtview {

// Marks `window` as one that takes the main window's place.
void MarkCommandWindow(QWidget& window);

// While it lives, the windows' logic asks Qt's modal stack what they wait on.
class ScopedDialogWaitProbe {
public:
    ScopedDialogWaitProbe();
    ~ScopedDialogWaitProbe();
    ScopedDialogWaitProbe(const ScopedDialogWaitProbe&) = delete;
    ScopedDialogWaitProbe& operator=(const ScopedDialogWaitProbe&) = delete;

private:
    tessaro::DialogWaitProbe m_previous;
};

} // namespace qtview
