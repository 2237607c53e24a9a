/*
 * Decides where a modal window runs. When the host has no Qt application, a temporary QApplication
 * runs it on the calling thread. On the GUI thread it runs directly. From any other thread it is
 * queued to the GUI thread while the caller blocks.
 */
#include "fennickiap/GuiCall.h"

#include "platform/msgbox.h"
#include "qtplatform/Display.h"
#include "qtplatform/GuiThread.h"
#include "qtplatform/MessageBoxes.h"
#include "qtplatform/QtPlatformPump.h"

#include <QApplication>
#include <QMetaObject>

namespace fennickiap {

bool RunWindow(const std::function<void()>& show) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        // A Qt application that cannot reach a display ends the process: ask first.
        if (!qtplatform::HasDisplay())
            return false;
        // These are static because QApplication keeps referring to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "fennickiap";
        static char* argv[] = {name, nullptr};
        QApplication own(argc, argv);
        const qtplatform::QtPlatformPump pump;
        show();
        return true;
    }
    if (qobject_cast<QApplication*>(app) == nullptr)
        return false;
    if (qtplatform::IsGuiThread()) {
        show();
        return true;
    }
    return QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}

void ShowReportBox(const std::string& text, const char* caption) {
    // The Qt box is used only when the host installed no handler and a window could be shown.
    // Otherwise the platform MessageBox answers.
    if (!platform::HasMessageBoxHandler() &&
        RunWindow([&] { qtplatform::ShowMessageBox(nullptr, text, caption, MB_OK); }))
        return;
    MessageBox(nullptr, text, caption, MB_OK);
}

} // namespace fennickiap
