// A window's worker threads. The main window, the P-Timer window and the
// firmware-update dialog are driven from worker threads, while their views live on
// the thread that made them; a step for the view goes there through
// platform::RunOnWindowThread and the caller waits for it.
#pragma once

#include "platform/winmsg.h"
#include "tessaro/core/ServingWait.h"

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace tessaro {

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

// Starts `work` on a window's worker thread: reclaims the previous worker's
// thread (serving this thread's messages until it has ended) and keeps `alive`
// set while `work` runs. Every worker of a window starts here.
template <class Work> void StartWorker(std::thread& worker, std::atomic<bool>& alive, Work work) {
    JoinWindowWorker(worker, alive);
    alive.store(true);
    worker = std::thread([&alive, work = std::move(work)]() mutable {
        work();
        alive.store(false);
    });
}

// StartWorker for an operation: claims the busy token first (unless the caller
// holds it already). False, with nothing started, when another operation holds
// the token. The work gives the token back itself.
template <class Work>
bool StartWindowWorker(std::atomic<int>& token, std::thread& worker, std::atomic<bool>& alive, Work work,
                       bool taken = false) {
    if (!taken && !ClaimBusyToken(token))
        return false;
    StartWorker(worker, alive, std::move(work));
    return true;
}

// Runs `work` on a window's worker thread (StartWorker) and returns its result once
// it has ended, while the calling thread serves its messages and the GUI toolkit's
// events: a caller that must answer with the work's result (a console command) gets
// it, and the window it runs for keeps painting and answering meanwhile.
template <class Work> auto RunWorkerServing(std::thread& worker, std::atomic<bool>& alive, Work work) {
    using Result = decltype(work());
    std::optional<Result> result;
    StartWorker(worker, alive, [&result, &work] { result.emplace(work()); });
    WaitServing([&alive] { return !alive.load(); });
    worker.join();
    return std::move(*result);
}

} // namespace tessaro
