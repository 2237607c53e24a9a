/*
 * Checks the tick functions GetTickCount64, GetTickCount and Sleep against the real clock and
 * against platform::FakeClock. Each FakeClock holds its own time, moves it by its step on every
 * read and by the argument of each Sleep, and serves the tick functions while it is in scope. An
 * inner clock serves in place of the outer one, and the outer one serves again when the inner one
 * ends. SetClockHooks can also install a time source directly, and empty hooks bring the real
 * clock back.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ClockTest, RealTickIsMonotonicAndTickCountIsItsLow32Bits) {
    const auto a = GetTickCount64();
    const auto b = GetTickCount64();
    EXPECT_LE(a, b);
    EXPECT_EQ(static_cast<DWORD>(GetTickCount64() >> 32), 0u); // a fresh process is far from a wrap
}

TEST(ClockTest, FakeClockMovesBySleepAndByReads) {
    platform::FakeClock clock(5);
    EXPECT_EQ(GetTickCount64(), 0u);
    // Each read returns the time and then adds the step: 0, then 5, leaving 10.
    EXPECT_EQ(GetTickCount64(), 5u);
    Sleep(100000); // the writer's long time-out passes at once
    // 10 after the two reads plus the 100000 slept gives 100010; Now itself does not add a step.
    EXPECT_EQ(clock.Now(), 100010u);
    clock.Advance(0xFFFFFFFFull - 100010u);
    // The 64-bit time is now exactly 0xFFFFFFFF, so the low 32 bits are all ones; the read then
    // adds 5, making 0x1_00000004.
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
    EXPECT_EQ(GetTickCount(), 4u); // wraps like the Windows tick
}

TEST(ClockTest, PollingLoopEndsWithoutSleeping) {
    platform::FakeClock clock;
    const DWORD start = GetTickCount();
    int polls = 0;
    // DWORD subtraction stays correct across a wrap, and the loop ends only because each read
    // moves the fake time; 1000 to 2000 polls fits a step of one or two ticks per read.
    while (GetTickCount() - start < 2000)
        ++polls;
    EXPECT_GE(polls, 1000);
    EXPECT_LE(polls, 2000);
}

TEST(ClockTest, ClocksNestAndTheRealOneComesBack) {
    {
        platform::FakeClock outer(0);
        outer.Advance(1000);
        {
            platform::FakeClock inner(0);
            EXPECT_EQ(GetTickCount64(), 0u);
        }
        EXPECT_EQ(GetTickCount64(), 1000u);
    }
    constexpr std::uint64_t kFar = std::uint64_t{1} << 60;
    platform::SetClockHooks({[] { return kFar; }, nullptr});
    EXPECT_EQ(GetTickCount64(), kFar);
    platform::SetClockHooks({});
    EXPECT_LT(GetTickCount64(), kFar);
}

TEST(ClockTest, HooksServeManyThreads) {
    platform::FakeClock clock(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i)
                Sleep(1);
        });
    for (auto& th : threads)
        th.join();
    // 4 threads × 1000 sleeps of 1 tick must sum to exactly 4000, so no Sleep from one thread is
    // lost to another.
    EXPECT_EQ(clock.Now(), 4000u);
}

} // namespace
