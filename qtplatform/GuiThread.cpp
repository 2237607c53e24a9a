#include "qtplatform/GuiThread.h"

#include "platform/winmsg.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace qtplatform {

namespace {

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
    return platform::RunOnWindowThread(carrier, fn);
}

GuiThreadCarrier::GuiThreadCarrier() {
    if (QCoreApplication::instance() == nullptr || !IsGuiThread()) {
        return;
    }
    // Steps reach it through platform::RunOnWindowThread; it handles no message itself.
    const HWND window = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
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
