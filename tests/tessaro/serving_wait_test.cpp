// Waiting on a window's thread for work on a worker: the thread keeps serving
// what the worker sends it and, on the thread that installed it, the toolkit.
#include "platform/winmsg.h"
#include "tessaro/core/ServingWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ServingWaitTest, TheWaitingThreadServesTheWorkerAndItsToolkit) {
    std::atomic<int> toolkitCalls{0};
    std::atomic<int> otherThreadCalls{0};
    const std::thread::id self = std::this_thread::get_id();
    const auto previous = tessaro::SetToolkitEventServer(
        [&] { (std::this_thread::get_id() == self ? toolkitCalls : otherThreadCalls).fetch_add(1); });
    std::atomic<std::thread::id> servedOn{};
    HWND window = CreateWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        servedOn.store(std::this_thread::get_id());
        return 7;
    });
    std::atomic<bool> done{false};
    LRESULT answer = 0;
    std::thread worker([&] {
        // Sent, not posted: the worker goes on only once the waiting thread served it.
        answer = SendMessage(window, WM_USER + 1, 0, 0);
        // The waiting thread's wait on a worker's own: no toolkit there.
        int rounds = 0;
        tessaro::WaitServing([&rounds] { return ++rounds > 3; });
        done.store(true);
    });
    tessaro::WaitServing([&] { return done.load(); });
    worker.join();
    DestroyWindow(window);
    tessaro::SetToolkitEventServer(previous);
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(servedOn.load(), self);
    EXPECT_GT(toolkitCalls.load(), 0);
    EXPECT_EQ(otherThreadCalls.load(), 0);
}

} // namespace
