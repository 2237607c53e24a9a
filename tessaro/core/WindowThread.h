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

// Takes the busy token of a window's operations: false when another operation holds it.
inline bool ClaimBusyToken(std::atomic<int>& token) {
    int expected = 0;
    return token.compare_exchange_strong(expected, 1);
}

// Starts `work` on a window's worker thread: claims the busy token (unless the
// caller holds it already), reclaims the previous worker's thread, and keeps
// `alive` set while `work` runs. False, with nothing started, when another
// operation holds the token. The work gives the token back itself.
template <class Work>
bool StartWindowWorker(std::atomic<int>& token, std::thread& worker, std::atomic<bool>& alive, Work work,
                       bool taken = false) {
    if (!taken && !ClaimBusyToken(token))
        return false;
    JoinWindowWorker(worker, alive);
    alive.store(true);
    worker = std::thread([&alive, work = std::move(work)]() mutable {
        work();
        alive.store(false);
    });
    return true;
}

// The window procedure's answer to WM_RUN_ON_WINDOW_THREAD.
inline LRESULT RunCarriedStep(LPARAM lParam) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 1;
}

} // namespace tessaro
