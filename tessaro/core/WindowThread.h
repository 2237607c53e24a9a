// Running a step on the thread that owns a window. The main window, the P-Timer
// window and the firmware-update dialog are driven from worker threads, while
// their views live on the thread that made them; a step for the view is carried there by a private
// message and the caller waits for it.
#pragma once

#include "platform/winmsg.h"

#include <atomic>
#include <functional>
#include <thread>

namespace tessaro {

// The private message: lParam points to the std::function<void()> to run.
inline constexpr UINT WM_RUN_ON_WINDOW_THREAD = WM_USER + 600;

// Runs `fn` on the thread that owns `window` and returns when it has run (a
// message sent on that thread itself runs at once); at once when there is no window.
inline void RunOnWindowThread(HWND window, const std::function<void()>& fn) {
    if (window == nullptr) {
        fn();
        return;
    }
    SendMessage(window, WM_RUN_ON_WINDOW_THREAD, 0, reinterpret_cast<LPARAM>(&fn));
}

// Joins a window's worker thread; until it has ended, this thread serves its
// messages, since the worker may be waiting for a step it sent here.
inline void JoinWindowWorker(std::thread& worker, const std::atomic<bool>& alive) {
    while (alive.load())
        WaitAndPumpMessages(1);
    if (worker.joinable())
        worker.join();
}

// The window procedure's answer to WM_RUN_ON_WINDOW_THREAD.
inline LRESULT RunCarriedStep(LPARAM lParam) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 1;
}

} // namespace tessaro
