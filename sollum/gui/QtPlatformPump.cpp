#include "sollum/gui/QtPlatformPump.h"

#include "platform/winmsg.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace sollum {

CQtPlatformPump::CQtPlatformPump(QObject* parent) : QObject(parent) {
    // The hook may run on any thread; the pump is queued to this one. The
    // application object outlives every window, so it is a safe target even for
    // a hook still running while this object goes.
    platform::SetWakeHook([] {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app, [] { PumpMessages(); }, Qt::QueuedConnection);
        }
    });
    PumpMessages(); // what arrived before the hook
}

CQtPlatformPump::~CQtPlatformPump() {
    platform::SetWakeHook({});
}

} // namespace sollum
