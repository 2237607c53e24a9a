#include "qtplatform/HostWindow.h"

#include "platform/msgbox.h"
#include "qtplatform/Display.h"
#include "qtplatform/GuiThread.h"
#include "qtplatform/MessageBoxes.h"
#include "qtplatform/QtPlatformPump.h"

#include <QApplication>
#include <QMetaObject>

#include <errno.h> // program_invocation_short_name

#include <mutex>

namespace qtplatform {

namespace {

// One application of the library's own at a time: two threads of a host that
// both found none must not both make one.
std::mutex g_ownApplication;

} // namespace

bool RunHostWindow(const std::function<void()>& show) {
    if (QCoreApplication::instance() == nullptr) {
        std::unique_lock lock(g_ownApplication);
        if (QCoreApplication::instance() == nullptr) {
            // The windows are the host's: its name is the application's.
            const std::unique_ptr<OwnApplication> own = StartOwnApplication(program_invocation_short_name);
            if (!own)
                return false;
            const QtPlatformPump pump;
            show();
            return true;
        }
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<QApplication*>(app) == nullptr)
        return false;
    if (IsGuiThread()) {
        show();
        return true;
    }
    return QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}

int ShowHostMessageBox(const std::string& text, const std::string& caption, UINT type) {
    if (!platform::HasMessageBoxHandler()) {
        int answer = 0;
        if (RunHostWindow([&] { answer = ShowMessageBox(nullptr, text, caption, type); }))
            return answer;
    }
    return MessageBox(nullptr, text, caption, type);
}

} // namespace qtplatform
