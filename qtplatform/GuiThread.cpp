#include "qtplatform/GuiThread.h"

#include "platform/winmsg.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace qtplatform {

namespace {

// The private message: lParam points to the std::function<void()> to run.
constexpr UINT kRunStep = WM_USER + 601;

std::mutex g_mutex;
HWND g_carrier = nullptr; // the innermost running GUI loop's

HWND Carrier() {
    std::lock_guard lock(g_mutex);
    return g_carrier;
}

} // namespace

bool IsGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

bool RunOnGuiThread(const std::function<void()>& fn) {
    const HWND carrier = IsGuiThread() ? nullptr : Carrier();
    if (carrier == nullptr) {
        fn();
        return true;
    }
    return SendMessage(carrier, kRunStep, 0, reinterpret_cast<LPARAM>(&fn)) != 0;
}

GuiThreadCarrier::GuiThreadCarrier() {
    if (QCoreApplication::instance() == nullptr || !IsGuiThread()) {
        return;
    }
    const HWND window = CreateWindowHandle([](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
        if (msg != kRunStep) {
            return 0;
        }
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 1;
    });
    std::lock_guard lock(g_mutex);
    m_window = window;
    m_previous = g_carrier;
    g_carrier = window;
}

GuiThreadCarrier::~GuiThreadCarrier() {
    if (m_window == nullptr) {
        return;
    }
    {
        std::lock_guard lock(g_mutex);
        if (g_carrier == m_window) {
            g_carrier = m_previous;
        }
    }
    // A worker still waiting on this window gets 0 (the step did not run).
    DestroyWindow(m_window);
}

} // namespace qtplatform
