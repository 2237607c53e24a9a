// The process clock. The hooks are read on every call from any thread, so they
// are swapped as a whole under a lock and called outside it.
#include "platform/clock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

struct Hooks {
    std::mutex mutex;
    std::shared_ptr<const platform::ClockHooks> current; // null: the real clock
};

Hooks& TheHooks() {
    static Hooks hooks;
    return hooks;
}

std::shared_ptr<const platform::ClockHooks> CurrentHooks() {
    Hooks& h = TheHooks();
    std::lock_guard lock(h.mutex);
    return h.current;
}

std::shared_ptr<const platform::ClockHooks> ExchangeHooks(std::shared_ptr<const platform::ClockHooks> next) {
    Hooks& h = TheHooks();
    std::lock_guard lock(h.mutex);
    std::swap(h.current, next);
    return next;
}

std::uint64_t RealNow() {
    using namespace std::chrono;
    static const auto start = steady_clock::now() - milliseconds(1); // the tick is never 0 here
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

} // namespace

std::uint64_t GetTickCount64() {
    const auto hooks = CurrentHooks();
    return (hooks && hooks->now) ? hooks->now() : RealNow();
}

DWORD GetTickCount() {
    return static_cast<DWORD>(GetTickCount64());
}

void Sleep(DWORD milliseconds) {
    const auto hooks = CurrentHooks();
    if (hooks && hooks->sleep) {
        hooks->sleep(milliseconds);
        return;
    }
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace platform {

void SetClockHooks(ClockHooks hooks) {
    if (!hooks.now && !hooks.sleep)
        ExchangeHooks(nullptr);
    else
        ExchangeHooks(std::make_shared<const ClockHooks>(std::move(hooks)));
}

struct FakeClock::State {
    std::mutex mutex;
    std::uint64_t now = 0;
    std::uint64_t step = 1;
    bool held = false;
    std::shared_ptr<const ClockHooks> previous;
};

FakeClock::FakeClock(std::uint64_t stepPerRead) : m_state(std::make_shared<State>()) {
    m_state->step = stepPerRead;
    // The hooks share the state, so a worker thread still inside a hook when the
    // clock goes away keeps valid memory.
    ClockHooks hooks;
    hooks.now = [s = m_state]() -> std::uint64_t {
        std::unique_lock lock(s->mutex);
        const std::uint64_t t = s->now;
        if (!s->held) {
            s->now += s->step;
            return t;
        }
        lock.unlock();
        // A loop polling until a deadline is paced as a writer's bus paces it, so a
        // long hold fills no trace with millions of polls.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return t;
    };
    hooks.sleep = [s = m_state](DWORD ms) {
        {
            std::lock_guard lock(s->mutex);
            if (!s->held) {
                s->now += ms;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    m_state->previous = ExchangeHooks(std::make_shared<const ClockHooks>(std::move(hooks)));
}

FakeClock::~FakeClock() {
    ExchangeHooks(m_state->previous);
}

void FakeClock::Advance(std::uint64_t ms) {
    std::lock_guard lock(m_state->mutex);
    m_state->now += ms;
}

void FakeClock::Hold(bool held) {
    std::lock_guard lock(m_state->mutex);
    m_state->held = held;
}

std::uint64_t FakeClock::Now() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->now;
}

} // namespace platform
