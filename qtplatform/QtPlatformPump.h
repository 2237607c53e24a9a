// Serves the platform's window messages (sent, posted, cross-process) and timers
// from the Qt event loop of the thread that creates it: the platform wakes the
// loop, which then pumps on its own thread.
#pragma once

#include "platform/msgbox.h"
#include "qtplatform/GuiThread.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

namespace qtplatform {

class QtPlatformPump : public QObject {
    Q_OBJECT
public:
    // Installs the wake hook for the calling thread and, when given one, the
    // message-box handler (unless the thread already has one).
    explicit QtPlatformPump(MessageBoxHandler messageBox = {}, QObject* parent = nullptr);
    ~QtPlatformPump() override;
    QtPlatformPump(const QtPlatformPump&) = delete;
    QtPlatformPump& operator=(const QtPlatformPump&) = delete;

    // Called after every pump (a modal loop checks whether to end).
    std::function<void()> afterPump;

public slots:
    void Pump();

private:
    void ArmTimer();

    // What a wake call from another thread may still reach after this object is gone.
    struct WakeTarget {
        std::mutex mutex;
        QtPlatformPump* pump = nullptr;
    };

    // Declared first: the loop takes the GUI steps of other threads until the hook is gone.
    GuiThreadCarrier m_carrier;
    QTimer m_timer;
    bool m_ownsBox = false;
    MessageBoxHandler m_previousBox;
    std::shared_ptr<WakeTarget> m_wakeTarget = std::make_shared<WakeTarget>();
};

} // namespace qtplatform
