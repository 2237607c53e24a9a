// Windows and messages within one process: which thread runs a handler, sends
// that cross, posting order, timers on a fake clock, and windows that go away.
#include "platform/clock.h"
#include "platform/winmsg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Every test gets a runtime folder of its own, so published windows never meet
// those of a real session or of another test.
class WinMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/winmsg-test-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        m_dir = templ;
        ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string m_dir;
};

// Pumps the calling thread until `done` holds.
template <typename Pred> void PumpUntil(Pred done) {
    while (!done()) {
        WaitAndPumpMessages(50);
    }
}

// Signals once the calling thread's wake hook fired, i.e. work was queued for it.
class WakeProbe {
public:
    WakeProbe() {
        platform::SetWakeHook([this] {
            std::lock_guard lock(m_mutex);
            ++m_wakes;
            m_cv.notify_all();
        });
    }
    ~WakeProbe() { platform::SetWakeHook({}); }
    WakeProbe(const WakeProbe&) = delete;
    WakeProbe& operator=(const WakeProbe&) = delete;

    void WaitForWakes(int count) {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_wakes >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_wakes = 0;
};

TEST_F(WinMsgTest, SendRunsTheHandlerOnTheOwnerThread) {
    const auto owner = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    HWND hwnd = CreateWindowHandle([&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        EXPECT_EQ(msg, WM_USER + 1);
        ranOn.push_back(std::this_thread::get_id());
        return static_cast<LRESULT>(w) * 10 + l + (h != nullptr ? 0 : 1000);
    });
    ASSERT_TRUE(IsWindow(hwnd));

    // From the owner thread: a direct call, no pumping needed.
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 4, 2), 42);

    // From a worker: runs when the owner pumps; the worker gets the result.
    std::atomic<LRESULT> result = -1;
    std::thread worker([&] { result = SendMessage(hwnd, WM_USER + 1, 7, 3); });
    PumpUntil([&] { return result != -1; });
    worker.join();
    EXPECT_EQ(result, 73);
    EXPECT_EQ(ranOn, (std::vector{owner, owner}));
    DestroyWindow(hwnd);
}

TEST_F(WinMsgTest, ThreadsSendingToEachOtherNeverDeadlock) {
    // Each thread only sends (and serves while it waits); every handler sends on
    // to the other thread's window, so each call needs the waiting side to serve.
    constexpr int kRounds = 200;
    std::atomic<HWND> windows[2] = {nullptr, nullptr};
    std::atomic<int> finished = 0;
    std::atomic<int> nested = 0;
    auto run = [&](int me) {
        const int other = 1 - me;
        windows[me] = CreateWindowHandle([&, other](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            if (msg == WM_USER) {
                return static_cast<LRESULT>(w) + SendMessage(windows[other], WM_USER + 1, 0, 0);
            }
            ++nested;
            return 1;
        });
        while (windows[other] == nullptr) {
            std::this_thread::yield();
        }
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(SendMessage(windows[other], WM_USER, static_cast<WPARAM>(i), 0), i + 1);
        }
        ++finished;
        PumpUntil([&] { return finished == 2; }); // keep serving the other until it is done too
    };
    std::thread a(run, 0);
    std::thread b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(nested, 2 * kRounds);
}

TEST_F(WinMsgTest, PostedMessagesArriveInOrderWhenPumped) {
    std::vector<WPARAM> seen;
    HWND hwnd = nullptr;
    hwnd = CreateWindowHandle([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_USER) {
            seen.push_back(w);
            if (w == 3) {
                PostMessage(hwnd, WM_USER, 99, 0); // queued behind what waits already
            }
        }
        return 0;
    });
    for (WPARAM i = 1; i <= 3; ++i) {
        ASSERT_TRUE(PostMessage(hwnd, WM_USER, i, 0));
    }
    std::thread worker([&] {
        for (WPARAM i = 4; i <= 6; ++i) {
            PostMessage(hwnd, WM_USER, i, 0);
        }
    });
    worker.join();
    EXPECT_TRUE(seen.empty()); // nothing runs before the owner pumps

    PumpMessages();
    EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2, 3, 4, 5, 6}));
    PumpMessages();
    EXPECT_EQ(seen.back(), 99u);

    // A window destroyed with messages queued drops them.
    PostMessage(hwnd, WM_USER, 100, 0);
    DestroyWindow(hwnd);
    PumpMessages();
    EXPECT_EQ(seen.back(), 99u);
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 101, 0));
}

TEST_F(WinMsgTest, TimersFireOnTheFakeClock) {
    platform::FakeClock clock(0);
    std::vector<WPARAM> ticks;
    HWND hwnd = CreateWindowHandle([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_TIMER) {
            ticks.push_back(w);
        }
        return 0;
    });
    EXPECT_EQ(platform::NextTimerDelay(), platform::kNoTimer);
    ASSERT_EQ(SetTimer(hwnd, 1, 1000), 1u);
    ASSERT_EQ(SetTimer(hwnd, 2, 3), 2u); // raised to the 10 ms minimum
    EXPECT_EQ(platform::NextTimerDelay(), 10u);

    PumpMessages();
    EXPECT_TRUE(ticks.empty());
    clock.Advance(9);
    PumpMessages();
    EXPECT_TRUE(ticks.empty());
    clock.Advance(1);
    PumpMessages();
    EXPECT_EQ(ticks, (std::vector<WPARAM>{2}));

    // A pump that comes late gets one tick per timer, not a backlog.
    ticks.clear();
    EXPECT_TRUE(KillTimer(hwnd, 2));
    EXPECT_FALSE(KillTimer(hwnd, 2));
    clock.Advance(5000);
    EXPECT_TRUE(WaitAndPumpMessages(0));
    PumpMessages();
    EXPECT_EQ(ticks, (std::vector<WPARAM>{1}));
    EXPECT_EQ(platform::NextTimerDelay(), 1000u);

    // Setting the same id again restarts its period.
    clock.Advance(600);
    SetTimer(hwnd, 1, 1000);
    clock.Advance(600);
    PumpMessages();
    EXPECT_EQ(ticks.size(), 1u);
    clock.Advance(400);
    PumpMessages();
    EXPECT_EQ(ticks.size(), 2u);

    // A wait with nothing to do ends even though this clock stands still.
    EXPECT_FALSE(WaitAndPumpMessages(5));

    // A destroyed window's timers stop.
    DestroyWindow(hwnd);
    clock.Advance(5000);
    PumpMessages();
    EXPECT_EQ(ticks.size(), 2u);
    EXPECT_EQ(SetTimer(hwnd, 1, 1000), 0u);
    EXPECT_EQ(platform::NextTimerDelay(), platform::kNoTimer);
}

TEST_F(WinMsgTest, SendsToWindowsThatAreGoneReturnZero) {
    std::atomic<int> calls = 0;
    auto proc = [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++calls, 5; };

    // Destroyed before the send.
    HWND gone = CreateWindowHandle(proc);
    EXPECT_TRUE(DestroyWindow(gone));
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(DestroyWindow(gone));
    EXPECT_EQ(SendMessage(gone, WM_USER, 0, 0), 0);
    EXPECT_EQ(SendMessage(nullptr, WM_USER, 0, 0), 0);

    // Destroyed while a worker waits on it: the worker is released with 0.
    {
        WakeProbe probe;
        HWND hwnd = CreateWindowHandle(proc);
        std::atomic<LRESULT> result = -1;
        std::thread worker([&] { result = SendMessage(hwnd, WM_USER, 0, 0); });
        probe.WaitForWakes(1); // the send is queued
        DestroyWindow(hwnd);
        worker.join();
        EXPECT_EQ(result, 0);
    }

    // Owned by a thread that ends while a sender waits, and after it ended.
    std::atomic<HWND> orphan = nullptr;
    std::atomic<LRESULT> result = -1;
    std::thread sender;
    std::thread owner([&] {
        WakeProbe probe;
        orphan = CreateWindowHandle(proc);
        sender = std::thread([&] { result = SendMessage(orphan, WM_USER, 0, 0); });
        probe.WaitForWakes(1); // ends without ever pumping
    });
    owner.join();
    sender.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_EQ(SendMessage(orphan, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(orphan, WM_USER, 0, 0));
    EXPECT_EQ(calls, 0);
}

// Steps carried to a window's thread: they run there, in the order they and the
// window's messages were sent, whether the caller waits or not; a step for a
// window that is gone never runs.
TEST_F(WinMsgTest, StepsRunOnTheOwnerThreadInOrderWithItsMessages) {
    const auto owner = std::this_thread::get_id();
    std::vector<std::string> seen;
    HWND hwnd = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        seen.push_back("message " + std::to_string(msg - WM_USER));
        return 0;
    });
    // On the owner thread a waited step runs at once, a posted one at the next pump.
    EXPECT_TRUE(platform::RunOnWindowThread(hwnd, [&] { seen.push_back("now"); }));
    EXPECT_TRUE(platform::PostToWindowThread(hwnd, [&] { seen.push_back("later"); }));
    EXPECT_EQ(seen, (std::vector<std::string>{"now"}));
    PumpMessages();
    EXPECT_EQ(seen, (std::vector<std::string>{"now", "later"}));

    // From a worker: a posted step, a message and a waited step, served in that order.
    seen.clear();
    std::vector<std::thread::id> ranOn;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        EXPECT_TRUE(platform::PostToWindowThread(hwnd, [&] {
            seen.push_back("posted");
            ranOn.push_back(std::this_thread::get_id());
        }));
        SendMessage(hwnd, WM_USER + 1, 0, 0);
        EXPECT_TRUE(platform::RunOnWindowThread(hwnd, [&] {
            seen.push_back("waited");
            ranOn.push_back(std::this_thread::get_id());
        }));
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"posted", "message 1", "waited"}));
    EXPECT_EQ(ranOn, (std::vector{owner, owner}));

    // No window: a waited step runs here; a window that is gone takes none.
    bool ran = false;
    EXPECT_TRUE(platform::RunOnWindowThread(nullptr, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    {
        WakeProbe probe;
        std::atomic<bool> queued = false;
        EXPECT_TRUE(platform::PostToWindowThread(hwnd, [&] { queued = true; }));
        std::atomic<int> waited = -1;
        std::thread late([&] { waited = platform::RunOnWindowThread(hwnd, [&] { queued = true; }) ? 1 : 0; });
        probe.WaitForWakes(2); // both steps are queued
        DestroyWindow(hwnd);
        late.join();
        EXPECT_EQ(waited, 0);
        PumpMessages();
        EXPECT_FALSE(queued);
    }
    EXPECT_FALSE(platform::RunOnWindowThread(hwnd, [] {}));
    EXPECT_FALSE(platform::PostToWindowThread(hwnd, [] {}));
}

// A handler that lets its sender go before it serves anything else: as long as it
// serves nothing, the sender waits for its own answer; once it serves a message, the
// sender goes on first with the answer marked, while the handler still runs. Only a
// message another thread sent can be marked: not a call on the window's own thread
// (not even one made inside such a handler) and not a posted message.
TEST_F(WinMsgTest, AHandlerLetsItsSenderGoBeforeItServesAnythingElse) {
    std::atomic<LRESULT> result = -1;
    std::vector<std::string> seen;
    HWND hwnd = nullptr;
    hwnd = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        const auto mark = [&](const char* what, LRESULT value) {
            seen.push_back(std::string(what) +
                           (platform::AnswerBeforeServing(value) ? " marked" : " not marked"));
        };
        switch (msg) {
        case WM_USER:
            mark("own thread", 1);
            return 2;
        case WM_USER + 1:
            mark("serving", 5);
            SendMessage(hwnd, WM_USER, 0, 0);
            PostMessage(hwnd, WM_USER + 3, 0, 0);
            {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (result == -1 && std::chrono::steady_clock::now() < deadline) {
                    WaitAndPumpMessages(10);
                }
            }
            seen.push_back(result == -1 ? "the sender still waits" : "the sender went on");
            return 9;
        case WM_USER + 2:
            mark("serving nothing", 7);
            return 8;
        default:
            mark("posted", 3);
            return 4;
        }
    });
    const auto sendFromWorker = [&](UINT msg) {
        result = -1;
        std::thread worker([&] { result = SendMessage(hwnd, msg, 0, 0); });
        const std::size_t before = seen.size();
        PumpUntil([&] { return result != -1 && seen.size() > before; });
        worker.join();
        return result.load();
    };

    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 2);
    EXPECT_EQ(sendFromWorker(WM_USER + 2), 8);
    EXPECT_EQ(sendFromWorker(WM_USER + 1), 5);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"own thread not marked", "serving nothing marked", "serving marked",
                                        "own thread not marked", "posted not marked", "the sender went on"}));
    DestroyWindow(hwnd);
}

TEST_F(WinMsgTest, WakeHookTellsTheOwnerThereIsWork) {
    WakeProbe probe;
    std::atomic<int> served = 0;
    HWND hwnd = CreateWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++served; });
    std::thread([&] { PostMessage(hwnd, WM_USER, 0, 0); }).join();
    probe.WaitForWakes(1);
    std::atomic<bool> sent = false;
    std::thread worker([&] { sent = SendMessage(hwnd, WM_USER, 0, 0) != 0; });
    probe.WaitForWakes(2);
    PumpUntil([&] { return sent.load(); });
    worker.join();
    EXPECT_EQ(served, 2);
    DestroyWindow(hwnd);
}

TEST_F(WinMsgTest, FindWindowComparesClassAndTitleWithoutCase) {
    auto proc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    HWND main = CreateWindowHandle(proc, "QuillonMain", "Quillon");
    HWND console = CreateWindowHandle(proc, "ConsoleClass", "Quillon - Wendle");
    struct Case {
        const char* className;
        const char* title;
        HWND expected;
    };
    const Case cases[] = {
        {"QuillonMain", nullptr, main},         {"quillonmain", nullptr, main},
        {nullptr, "Quillon - Wendle", console}, {"CONSOLECLASS", "Quillon - Wendle", console},
        {nullptr, "quillon - WENDLE", console}, {"QuillonMain", "Quillon - Wendle", nullptr},
        {"Quillon", nullptr, nullptr},          {nullptr, "Quillon ", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindWindow(c.className, c.title), c.expected)
            << (c.className ? c.className : "(any)") << " / " << (c.title ? c.title : "(any)");
    }
    EXPECT_TRUE(SetWindowText(console, "Other"));
    EXPECT_EQ(GetWindowText(console), "Other");
    EXPECT_EQ(FindWindow(nullptr, "Other"), console);
    DestroyWindow(console);
    EXPECT_EQ(FindWindow("ConsoleClass", nullptr), nullptr);
    DestroyWindow(main);
}

TEST_F(WinMsgTest, PublishesOnlyInAPrivateRuntimeFolder) {
    namespace fs = std::filesystem;
    auto sockets = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(m_dir + "/quillon")) {
            n += e.path().extension() == ".sock";
        }
        return n;
    };
    ASSERT_EQ(::mkdir((m_dir + "/quillon").c_str(), 0755), 0);
    auto proc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    HWND refused = CreateWindowHandle(proc, "Open");
    EXPECT_EQ(sockets(), 0); // others could enter the folder: nothing is published there
    EXPECT_EQ(FindWindow("Open", nullptr), refused); // still a window of this process

    ASSERT_EQ(::chmod((m_dir + "/quillon").c_str(), 0700), 0);
    HWND published = CreateWindowHandle(proc, "Private");
    EXPECT_EQ(sockets(), 1);
    auto mode = fs::status(m_dir + "/quillon").permissions();
    EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    DestroyWindow(refused);
    DestroyWindow(published);
}

} // namespace
