#include "qtplatform/HostWindow.h"

#include "platform/library_gui_thread.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "qtplatform/GuiThread.h"
#include "qtplatform/MessageBoxes.h"
#include "qtplatform/QtPlatformPump.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>

#include <errno.h> // program_invocation_short_name

namespace qtplatform {

namespace {

// On the libraries' GUI thread: a window that a window there raises (a box of the
// smart-programming dialog) runs inside it; any other gets an application made
// for it, ended with it, so that nothing of Qt stays alive between windows.
bool ShowOnLibraryGuiThread(const std::function<void()>& show, Viewer viewer) {
    if (const QCoreApplication* app = QCoreApplication::instance(); app != nullptr) {
        if (app->thread() == QThread::currentThread()) {
            show();
            return true;
        }
        // The host made its application after a window of ours ran here: Qt serves
        // one GUI thread per process, and widgets made here on the host's
        // application are never painted, so the window would hold its caller for good.
        std::fprintf(stderr,
                     "%s: the host built its own Qt application after a library window ran on the "
                     "library's thread, so no library window can be shown\n",
                     program_invocation_short_name);
        return false;
    }
    // The windows are the host's: its name is the application's.
    const std::unique_ptr<OwnApplication> own = StartOwnApplication(program_invocation_short_name, viewer);
    if (!own)
        return false;
    const QtPlatformPump pump;
    show();
    return true;
}

} // namespace

bool RunHostWindow(const std::function<void()>& show, Viewer viewer) {
    // Read before asking whether the libraries' thread runs: an application made
    // there exists only once it does, and then belongs to it, not to the host.
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && !platform::LibraryGuiThreadStarted()) {
        if (qobject_cast<QApplication*>(app) == nullptr)
            return false;
        if (IsGuiThread()) {
            show();
            return true;
        }
        return QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
    }
    // Nothing of Qt is touched on the calling thread: Qt takes the first thread
    // that uses it for its main thread, and that must be the one that shows.
    bool shown = false;
    platform::RunOnLibraryGuiThread([&] { shown = ShowOnLibraryGuiThread(show, viewer); });
    return shown;
}

int ShowHostMessageBox(const std::string& text, const std::string& caption, UINT type) {
    if (!platform::HasMessageBoxHandler()) {
        int answer = 0;
        if (RunHostWindow([&] { answer = ShowMessageBox(nullptr, text, caption, type); }, Viewer::Person))
            return answer;
    }
    return MessageBox(nullptr, text, caption, type);
}

void RunServingHost(const std::function<void()>& work) {
    // An application that the libraries' thread made is not the host's, and a
    // thread of a host without Qt must not meet Qt at all (as in RunHostWindow).
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || platform::LibraryGuiThreadStarted() || app->thread() != QThread::currentThread()) {
        work();
        return;
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Wakes at once for what the work sends here; the application's events
        // and the work's end are looked at again within a millisecond.
        WaitAndPumpMessages(1);
    }
    worker.join();
}

} // namespace qtplatform
