// The pace of a full-speed bus: one report per 1 ms frame. The pacer keeps an
// absolute schedule (a deadline per report) rather than pausing after each one,
// so the time the host spends between reports is not added to the bus's own.
// It reads no clock: the server hands it the time a frame was handled and waits
// until the time it answers.
#pragma once

#include "pindle/SimFrame.h"

#include <chrono>

namespace sim {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kFrame = std::chrono::milliseconds(1);

    // `reportPerMs`: one report per frame; `frameDelayMs`: a fixed delay added to every frame.
    FramePacer(bool reportPerMs, int frameDelayMs)
        : m_reportPerMs(reportPerMs), m_frameDelay(std::chrono::milliseconds(frameDelayMs)) {}

    // When the reply to a frame of `op` handled at `now` may leave. Control requests and
    // enumeration are not reports and take no slot.
    Clock::time_point Due(pindle::frame::Op op, Clock::time_point now) {
        return Due(op != pindle::frame::Op::Control && op != pindle::frame::Op::Enum, now);
    }

    // The same for a frame the simulator has already classed as a report or not.
    Clock::time_point Due(bool report, Clock::time_point now) {
        Clock::time_point due = now + m_frameDelay;
        if (!m_reportPerMs || !report)
            return due;
        // Frames follow each other at fixed times whether or not the host uses them: a
        // report goes out at the end of the first frame that begins at or after the later of
        // its request and the previous report, so unused frames are neither banked nor added.
        const Clock::time_point from = now > m_next ? now : m_next;
        m_next += ((from - m_next) / kFrame + 1) * kFrame;
        return m_next > due ? m_next : due;
    }

private:
    bool m_reportPerMs;
    Clock::duration m_frameDelay;
    Clock::time_point m_next{}; // the end of the last report's frame; frame ends lie on its grid
};

} // namespace sim
