// The libraries' GUI thread (see library_gui_thread.h). Steps run from the
// thread's own loop only, never from a wait inside a step (a box's modal loop
// serves the thread's messages): so a second window waits for the first to end
// instead of opening inside it.
#include "platform/library_gui_thread.h"

#include "platform/winmsg.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace platform {

namespace {

// Posted to wake a waiting thread; its handler does nothing.
constexpr UINT kWake = WM_USER;
// How long a wait lasts before it looks again without being woken.
constexpr DWORD kLookAgainMs = 1000;
// How long the end of the process waits for the thread to stop.
constexpr std::chrono::seconds kStopWait{2};

LRESULT Ignore(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// Stops the thread at the end of the process (defined below). The thread itself
// keeps this library loaded (its thread-local window state), so no unload comes
// before that.
void StopAtExit();

struct Step {
    const std::function<void()>* fn = nullptr;
    HWND waker = nullptr; // the caller's: posted to once the step has run
    std::exception_ptr failure;
    std::atomic<bool> done{false};
};

class LibraryGuiThread {
public:
    bool Run(const std::function<void()>& fn) {
        if (OnIt()) {
            fn();
            return true;
        }
        Step step;
        step.fn = &fn;
        step.waker = CreateWindowHandle(&Ignore);
        HWND self = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                DestroyWindow(step.waker);
                return false;
            }
            if (!m_thread.joinable()) {
                m_thread = std::thread([this] { Loop(); });
                m_id.store(m_thread.get_id());
                m_started.store(true);
            }
            m_steps.push_back(&step);
            self = m_self;
        }
        // Before the thread has made its window it looks at the queue anyway.
        if (self != nullptr)
            PostMessage(self, kWake, 0, 0);
        while (!step.done.load())
            WaitAndPumpMessages(kLookAgainMs);
        DestroyWindow(step.waker);
        // The thread stops at the process's end before anything a step has set up
        // (a toolkit's state) is torn down: the end's handlers run in the reverse
        // order of their registration.
        std::atexit(&StopAtExit);
        if (step.failure)
            std::rethrow_exception(step.failure);
        return true;
    }

    bool Started() const { return m_started.load(); }
    bool OnIt() const { return m_started.load() && m_id.load() == std::this_thread::get_id(); }

    // At the end of the process: the thread takes no further step and, once idle,
    // stops for good where it touches nothing that the end tears down. It is not
    // ended: the toolkit keeps what the thread made (its plugins' objects) until
    // the process's last handlers, and those must still find the thread's data. A
    // step still running (a box nobody answered) is not waited for.
    void Stop() {
        HWND self = nullptr;
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        self = m_self;
        if (!m_thread.joinable())
            return;
        m_thread.detach();
        if (m_busy)
            return;
        lock.unlock();
        if (self != nullptr)
            PostMessage(self, kWake, 0, 0);
        lock.lock();
        // An end that cannot wait for the thread goes on without it.
        m_parked.wait_for(lock, kStopWait, [this] { return m_isParked; });
    }

private:
    void Loop() {
        // Wakes this thread's waits; destroyed with the thread.
        const HWND self = CreateWindowHandle(&Ignore);
        {
            std::lock_guard lock(m_mutex);
            m_self = self;
        }
        for (;;) {
            Step* step = nullptr;
            {
                std::lock_guard lock(m_mutex);
                if (!m_steps.empty()) {
                    step = m_steps.front();
                    m_steps.pop_front();
                    m_busy = true;
                } else if (m_stopping) {
                    m_isParked = true;
                    m_parked.notify_all();
                    break;
                }
            }
            if (step == nullptr) {
                // Serves what is sent to windows a step left behind, as any GUI thread does.
                WaitAndPumpMessages(kLookAgainMs);
                continue;
            }
            try {
                (*step->fn)();
            } catch (...) {
                step->failure = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                m_busy = false;
            }
            // The caller may return (and its step go) as soon as done is set.
            const HWND waker = step->waker;
            step->done.store(true);
            PostMessage(waker, kWake, 0, 0);
        }
        // The process's end takes the thread with it.
        for (;;)
            ::pause();
    }

    std::mutex m_mutex;
    std::deque<Step*> m_steps;
    std::thread m_thread;
    HWND m_self = nullptr;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_isParked = false;
    std::condition_variable m_parked;
    std::atomic<bool> m_started{false};
    std::atomic<std::thread::id> m_id{};
};

// Made once and never freed: the thread, stopped but not ended (see Stop), still
// holds it at the end of the process.
LibraryGuiThread& TheThread() {
    static LibraryGuiThread* const thread = new LibraryGuiThread;
    return *thread;
}

void StopAtExit() {
    TheThread().Stop();
}

} // namespace

bool RunOnLibraryGuiThread(const std::function<void()>& fn) {
    return TheThread().Run(fn);
}

bool LibraryGuiThreadStarted() {
    return TheThread().Started();
}

bool OnLibraryGuiThread() {
    return TheThread().OnIt();
}

} // namespace platform
