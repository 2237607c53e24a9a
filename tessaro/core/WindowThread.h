// Running a step on the thread that owns a window. The main window, the P-Timer
// window and the firmware-update dialog are driven from worker threads, while
// their views live on the thread that made them; a step for the view is carried there by a private
// message and the caller waits for it.
#pragma once

#include "platform/winmsg.h"

#include <functional>
#include <thread>

namespace tessaro {

// The private message: lParam points to the std::function<void()> to run.
inline constexpr UINT WM_RUN_ON_WINDOW_THREAD = WM_USER + 600;

// Runs `fn` on the thread `owner` of `window` and returns when it has run; at
// once when the caller is that thread or there is no window.
inline void RunOnWindowThread(HWND window, std::thread::id owner, const std::function<void()>& fn) {
    if (window == nullptr || std::this_thread::get_id() == owner) {
        fn();
        return;
    }
    SendMessage(window, WM_RUN_ON_WINDOW_THREAD, 0, reinterpret_cast<LPARAM>(&fn));
}

// The window procedure's answer to WM_RUN_ON_WINDOW_THREAD.
inline LRESULT RunCarriedStep(LPARAM lParam) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 1;
}

} // namespace tessaro
