/*
 * Records a SIGTERM or SIGINT in one lock-free atomic shared by the handler, StopSignal and
 * RequestStop. EndByStopSignal later restores the signal's default action and raises it again, so
 * the process ends as the signal would have ended it.
 */
#include "platform/stop_signal.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace platform {

namespace {

std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void RecordStop(int signal) {
    g_stopSignal.store(signal, std::memory_order_relaxed);
}

} // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = RecordStop;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a user who insists (a second Ctrl+C) gets the default action.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGTERM, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

int StopSignal() {
    return g_stopSignal.load(std::memory_order_relaxed);
}

void RequestStop(int signal) {
    g_stopSignal.store(signal, std::memory_order_relaxed);
}

void EndByStopSignal() {
    const int signal = StopSignal();
    if (signal == 0)
        return;
    // A stop recorded by RequestStop leaves the handler installed, so the default action is set
    // here before the raise.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

} // namespace platform
