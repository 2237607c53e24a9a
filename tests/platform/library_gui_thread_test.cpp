// The libraries' GUI thread: every step of every thread runs on one thread of its
// own, one step at a time even when a step waits serving messages, a step that
// asks from that thread runs at once, and the asking thread answers what is sent
// to its own windows while it waits.
#include "platform/library_gui_thread.h"
#include "platform/winmsg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::thread::id StepThread() {
    std::thread::id id;
    EXPECT_TRUE(platform::RunOnLibraryGuiThread([&] {
        id = std::this_thread::get_id();
        EXPECT_TRUE(platform::OnLibraryGuiThread());
    }));
    return id;
}

TEST(LibraryGuiThread, EveryCallersStepRunsOnTheSameThreadOfItsOwn) {
    std::vector<std::thread::id> ran;
    std::vector<std::thread::id> callers;
    for (int i = 0; i < 3; ++i) {
        std::thread caller([&] {
            callers.push_back(std::this_thread::get_id());
            ran.push_back(StepThread());
        });
        caller.join();
    }
    ran.push_back(StepThread());
    callers.push_back(std::this_thread::get_id());
    EXPECT_TRUE(platform::LibraryGuiThreadStarted());
    EXPECT_FALSE(platform::OnLibraryGuiThread());
    for (std::size_t i = 0; i < ran.size(); ++i) {
        EXPECT_EQ(ran[i], ran.front()) << "step " << i;
        for (const std::thread::id caller : callers)
            EXPECT_NE(ran[i], caller) << "step " << i;
    }
}

// What the steps noted, in the order they noted it, whichever thread ran them.
class Notes {
public:
    void Note(const char* what) {
        std::lock_guard lock(m_mutex);
        m_order.emplace_back(what);
    }
    std::vector<std::string> Order() {
        std::lock_guard lock(m_mutex);
        return m_order;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_order;
};

// A step asked from a thread of its own that holds the libraries' thread until
// Release(), waiting as a modal box does and serving the thread's messages; it notes
// `begins` (when given) as it starts and `ends` as it ends. Made once the step runs.
class HeldStep {
public:
    HeldStep(Notes& notes, const char* begins, const char* ends)
        : m_caller([this, &notes, begins, ends] {
              platform::RunOnLibraryGuiThread([&] {
                  if (begins != nullptr)
                      notes.Note(begins);
                  m_running = true;
                  while (!m_release)
                      WaitAndPumpMessages(10);
                  notes.Note(ends);
              });
          }) {
        while (!m_running)
            std::this_thread::yield();
    }
    HeldStep(const HeldStep&) = delete;
    HeldStep& operator=(const HeldStep&) = delete;
    ~HeldStep() { Release(); }
    // Lets the step end; returns once it has.
    void Release() {
        m_release = true;
        if (m_caller.joinable())
            m_caller.join();
    }

private:
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_release{false};
    std::thread m_caller; // last: it starts once the flags exist
};

// The first step waits as a modal box does, serving the thread's messages; the
// second, asked meanwhile from another thread, must not run inside that wait.
TEST(LibraryGuiThread, StepsAskedAtOnceRunOneAfterTheOther) {
    Notes notes;
    HeldStep first(notes, "first begins", "first ends");
    std::atomic<bool> secondAsked{false};
    std::thread second([&] {
        secondAsked = true;
        platform::RunOnLibraryGuiThread([&] {
            notes.Note("second begins");
            notes.Note("second ends");
        });
    });
    while (!secondAsked)
        std::this_thread::yield();
    // Time for the second step to reach the thread's queue and its waits.
    for (int i = 0; i < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    first.Release();
    second.join();
    const std::vector<std::string> expected = {"first begins", "first ends", "second begins", "second ends"};
    EXPECT_EQ(notes.Order(), expected);
}

// Steps that wait behind a long one run in the order they were asked: a host's
// second box never overtakes its first.
TEST(LibraryGuiThread, WaitingStepsRunInTheOrderTheyWereAsked) {
    Notes notes;
    HeldStep first(notes, nullptr, "first");
    // Each asks once the one before it has had ample time to reach the queue.
    const auto ask = [&](const char* what) {
        std::atomic<bool> asked{false};
        std::thread caller([&, what] {
            asked = true;
            platform::RunOnLibraryGuiThread([&, what] { notes.Note(what); });
        });
        while (!asked)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return caller;
    };
    std::thread second = ask("second");
    std::thread third = ask("third");
    first.Release();
    second.join();
    third.join();
    const std::vector<std::string> expected = {"first", "second", "third"};
    EXPECT_EQ(notes.Order(), expected);
}

TEST(LibraryGuiThread, AStepAskedOnTheThreadItselfRunsAtOnce) {
    std::vector<std::string> order;
    platform::RunOnLibraryGuiThread([&] {
        order.emplace_back("window");
        EXPECT_TRUE(platform::RunOnLibraryGuiThread([&] { order.emplace_back("its box"); }));
        order.emplace_back("window goes on");
    });
    const std::vector<std::string> expected = {"window", "its box", "window goes on"};
    EXPECT_EQ(order, expected);
}

// A host's message-box handler lives on the host's thread: a box that a step asks
// for is sent there, while that thread waits for the step.
TEST(LibraryGuiThread, TheCallerAnswersItsOwnWindowsWhileItWaits) {
    std::thread::id answeredOn;
    const HWND own = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        answeredOn = std::this_thread::get_id();
        return msg == WM_USER ? 42 : 0;
    });
    LRESULT answer = 0;
    platform::RunOnLibraryGuiThread([&] { answer = SendMessage(own, WM_USER, 0, 0); });
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
    DestroyWindow(own);
}

TEST(LibraryGuiThread, AStepsFailureReachesItsCaller) {
    EXPECT_THROW(platform::RunOnLibraryGuiThread([] { throw std::runtime_error("no window"); }),
                 std::runtime_error);
    // The thread goes on serving.
    bool ran = false;
    EXPECT_TRUE(platform::RunOnLibraryGuiThread([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

} // namespace
