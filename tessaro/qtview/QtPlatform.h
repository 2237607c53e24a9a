// Serves the platform's window messages, timers and message boxes from the Qt
// event loop of the GUI thread.
#pragma once

#include "platform/msgbox.h"
#include "qtplatform/QtPlatformPump.h"

namespace qtview {

// The shared pump with the main window's message boxes (translated buttons).
class QtPlatformPump final : public qtplatform::QtPlatformPump {
public:
    // Installs the wake hook and the message-box handler for the calling (GUI) thread.
    explicit QtPlatformPump(QObject* parent = nullptr);
};

// The main window's message boxes alone, on the calling (GUI) thread while it
// lives (unless the thread answers its boxes already), without the pump: a box the
// start-up raises (a refused driver) is shown, while nothing that other threads or
// processes send is served yet.
class ScopedMessageBoxes {
public:
    ScopedMessageBoxes();
    ~ScopedMessageBoxes();
    ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
    ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;

private:
    MessageBoxHandler m_previous;
};

} // namespace qtview
