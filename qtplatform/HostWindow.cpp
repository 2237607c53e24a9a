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

#include <cstdio>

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

// While it lives, every wait of the calling thread that serves its messages also
// serves the Qt application's events, once per kServeMs; not again from within.
// What is pending already is served at once.
class ServingTimer {
public:
    ServingTimer()
        : m_window(CreateWindowHandle([this](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
              if (msg == WM_TIMER && !m_serving) {
                  m_serving = true;
                  QCoreApplication::processEvents(QEventLoop::AllEvents);
                  m_serving = false;
              }
              return 0;
          })) {
        SetTimer(m_window, 1, kServeMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    ~ServingTimer() {
        KillTimer(m_window, 1);
        DestroyWindow(m_window);
    }
    ServingTimer(const ServingTimer&) = delete;
    ServingTimer& operator=(const ServingTimer&) = delete;

private:
    static constexpr UINT kServeMs = 10;
    bool m_serving = false;
    HWND m_window;
};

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
    // The work stays on the caller's thread: what the host does from a handler the
    // work reaches (a status to its window, one of its timers) may call the
    // libraries again, and the adapter lock the work holds then lets the same
    // thread in, as on Windows, where another thread would wait for it for good.
    // The work's waits serve this thread's messages, and a timer among them serves
    // the application's events, so the host's windows paint and answer.
    const ServingTimer serving;
    work();
}
} // namespace qtplatform
