// The platform adapter of the Qt event loop (see QtPlatformPump.h).
#include "qtplatform/QtPlatformPump.h"

#include "platform/winmsg.h"

#include <QMetaObject>

namespace qtplatform {

QtPlatformPump::QtPlatformPump(MessageBoxHandler messageBox, QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QtPlatformPump::Pump);
    // Called from whichever thread queued work for this one: only a queued call crosses.
    m_wakeTarget->pump = this;
    platform::SetWakeHook([target = m_wakeTarget] {
        std::lock_guard lock(target->mutex);
        if (target->pump != nullptr) {
            QMetaObject::invokeMethod(target->pump, "Pump", Qt::QueuedConnection);
        }
    });
    if (messageBox) {
        // A front end that answers message boxes itself (a test, a scripted run) keeps doing so.
        m_ownsBox = true;
        m_previousBox = platform::SetMessageBoxHandler(std::move(messageBox));
        if (m_previousBox) {
            platform::SetMessageBoxHandler(m_previousBox);
        }
    }
    ArmTimer();
}

QtPlatformPump::~QtPlatformPump() {
    platform::SetWakeHook({});
    {
        // A hook just replaced may still be running on another thread.
        std::lock_guard lock(m_wakeTarget->mutex);
        m_wakeTarget->pump = nullptr;
    }
    if (m_ownsBox) {
        platform::SetMessageBoxHandler(std::move(m_previousBox));
    }
}

void QtPlatformPump::Pump() {
    PumpMessages();
    ArmTimer();
    if (afterPump) {
        afterPump();
    }
}

void QtPlatformPump::ArmTimer() {
    const DWORD delay = platform::NextTimerDelay();
    if (delay == platform::kNoTimer) {
        m_timer.stop();
    } else {
        m_timer.start(static_cast<int>(delay));
    }
}

} // namespace qtplatform
