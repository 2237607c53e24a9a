// The paced bus keeps a deadline per report: the host's own time between reports
// is absorbed by the schedule instead of being added to it.
#include "sim/common/FramePacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pindle::frame::Op;
using sim::FramePacer;
using Clock = FramePacer::Clock;
using std::chrono::microseconds;

constexpr Clock::time_point T0 = Clock::time_point{} + std::chrono::seconds(100);

// Feeds reports handled `hostGap` after the previous reply left; returns the replies' times.
std::vector<microseconds> Replies(FramePacer& pacer, int count, microseconds hostGap, Op op = Op::Write) {
    std::vector<microseconds> out;
    Clock::time_point now = T0;
    for (int i = 0; i < count; ++i) {
        const auto due = pacer.Due(op, now);
        out.push_back(std::chrono::duration_cast<microseconds>(due - T0));
        now = (due > now ? due : now) + hostGap;
    }
    return out;
}

TEST(FramePacer, ReportsKeepAnAbsoluteOneMillisecondSchedule) {
    struct Case {
        const char* name;
        microseconds hostGap;
        std::vector<microseconds> expected;
    };
    const Case cases[] = {
        // A host quicker than the bus waits for each frame: exactly 1 ms per report.
        {"quick host", microseconds(0), {microseconds(1000), microseconds(2000), microseconds(3000)}},
        // Host time within the frame is absorbed, not added (a pause after each report gave 1.2 ms).
        {"host 0.2 ms", microseconds(200), {microseconds(1000), microseconds(2000), microseconds(3000)}},
        // A host slower than the bus waits only for the end of the frame it asked in.
        {"slow host", microseconds(1500), {microseconds(1000), microseconds(3000), microseconds(5000)}},
    };
    for (const Case& c : cases) {
        FramePacer pacer(true, 0);
        EXPECT_EQ(Replies(pacer, 3, c.hostGap), c.expected) << c.name;
    }
}

TEST(FramePacer, SixtyFourKibibytesTakeTheIdealTimeWhateverTheHostsShareBelowAFrame) {
    FramePacer pacer(true, 0);
    const auto replies = Replies(pacer, 1024, microseconds(300)); // 64 KiB in 64-byte reports
    EXPECT_EQ(replies.back(), microseconds(1024 * 1000));
}

TEST(FramePacer, IdleTimeIsNotBanked) {
    FramePacer pacer(true, 0);
    pacer.Due(Op::Cmd, T0);
    // Ten idle frames later, a burst still goes one report per frame.
    const auto later = T0 + std::chrono::milliseconds(10);
    EXPECT_EQ(pacer.Due(Op::Cmd, later), later + FramePacer::kFrame);
    EXPECT_EQ(pacer.Due(Op::Ack, later), later + 2 * FramePacer::kFrame);
}

TEST(FramePacer, ControlEnumerationAndUnpacedBusesAnswerAtOnce) {
    FramePacer paced(true, 0);
    EXPECT_EQ(paced.Due(Op::Control, T0), T0);
    EXPECT_EQ(paced.Due(Op::Enum, T0), T0);
    EXPECT_EQ(paced.Due(Op::Cmd, T0), T0 + FramePacer::kFrame); // no slot was taken above
    FramePacer unpaced(false, 0);
    EXPECT_EQ(unpaced.Due(Op::Write, T0), T0);
    FramePacer delayed(false, 5);
    EXPECT_EQ(delayed.Due(Op::Control, T0), T0 + std::chrono::milliseconds(5));
}

} // namespace
