// Serves the platform's window messages, timers and message boxes from the Qt
// event loop of the GUI thread.
#pragma once

#include "platform/msgbox.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

namespace qtview {

class QtPlatformPump final : public QObject {
    Q_OBJECT
public:
    // Installs the wake hook and the message-box handler for the calling (GUI) thread.
    explicit QtPlatformPump(QObject* parent = nullptr);
    ~QtPlatformPump() override;

    // Called after every pump (the modal loop checks whether to end).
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

    QTimer m_timer;
    MessageBoxHandler m_previousBox;
    std::shared_ptr<WakeTarget> m_wakeTarget = std::make_shared<WakeTarget>();
};

} // namespace qtview
