// Serves the platform's window messages, timers and message boxes from the Qt
// event loop of the GUI thread.
#pragma once

#include "qtplatform/QtPlatformPump.h"

namespace qtview {

// The shared pump with the main window's message boxes (translated buttons).
class QtPlatformPump final : public qtplatform::QtPlatformPump {
public:
    // Installs the wake hook and the message-box handler for the calling (GUI) thread.
    explicit QtPlatformPump(QObject* parent = nullptr);
};

} // namespace qtview
