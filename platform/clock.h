// Time as the system sees it: a monotonic millisecond tick and a sleep.
// Tests replace both so that the writer's long time-outs pass in milliseconds.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <functional>
#include <memory>

// Milliseconds since an arbitrary start; wraps like the Windows tick.
PLATFORM_API DWORD GetTickCount();
PLATFORM_API std::uint64_t GetTickCount64();
PLATFORM_API void Sleep(DWORD milliseconds);

namespace platform {

struct ClockHooks {
    std::function<std::uint64_t()> now; // milliseconds
    std::function<void(DWORD)> sleep;
};

// Replaces the process clock; empty hooks restore the real one.
PLATFORM_API void SetClockHooks(ClockHooks hooks);

// A clock for tests: time moves only by Sleep and by `step` milliseconds on every
// read, so a loop that polls until a deadline always ends. Installed for its lifetime.
class PLATFORM_API FakeClock {
public:
    explicit FakeClock(std::uint64_t stepPerRead = 1);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void Advance(std::uint64_t ms);
    std::uint64_t Now() const;
    // While held, time stands: a test that keeps the writer busy until another thread
    // has acted then waits for that act, not for how many polls fit in the writer's
    // time limit on a slow machine. A held read or Sleep waits a millisecond of real time.
    void Hold(bool held);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
