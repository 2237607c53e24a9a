// The start-up probe of the benchmarks (xprobe start) stops its clock when the
// window's content is painted, read back from the server only when the server
// reports a drawing: a window that maps blank and paints its content later is
// timed to the content, and a later drawing is not missed.
#include "tests/support/child_process.h"
#include "tests/support/command_lines.h"
#include "tests/support/xsession.h"

#include <chrono>
#include <string>
#include <vector>

#if defined(XPROBE) && defined(SLOWPAINT)
namespace {

// What the probe said on standard output and error; a probe that misses the drawing
// waits for ever: the case ends it after `limit`.
std::string ProbeOutput(const std::vector<std::string>& arguments, std::chrono::seconds limit) {
    std::vector<std::string> argv{XPROBE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return quillon_test::ChildProcess::Capture(argv, {.errToOut = true}, limit).out;
}

using quillon_test::ReportField;

class ProbePaintTest : public xsession::XSession {};

TEST_F(ProbePaintTest, StartUpIsTimedToTheContentNotToTheBlankWindow) {
    struct Case {
        int delayMs;
    };
    // At once, and after the blank window has long been mapped and drawn.
    for (const Case c : {Case{0}, Case{400}, Case{1500}}) {
        const std::string out =
            ProbeOutput({"start", SLOWPAINT, std::to_string(c.delayMs)}, std::chrono::seconds(20));
        const double ms = ReportField(out, "startup_ms");
        ASSERT_GE(ms, 0) << "delay " << c.delayMs << ": no start-up reported: " << out;
        EXPECT_GE(ms, c.delayMs) << "the clock stopped before the content was there: " << out;
    }
}

TEST_F(ProbePaintTest, AWindowAlreadyPaintedIsSeenAtOnce) {
    // Shown and painted before the probe looks: no drawing will come to report it, so
    // the probe must read it back once without waiting for one.
    quillon_test::ChildProcess window = quillon_test::ChildProcess::Start({SLOWPAINT, "0"});
    ASSERT_GT(window.Pid(), 0);
    WaitForWindow("Slow paint");
    // The first look may still see it drawn; by the second nothing is drawn any more.
    // A key that changes nothing stands for the press the probe times from.
    const std::vector<std::string> probe{"keypaint", "Slow paint", "Shift_L"};
    std::string out;
    for (int i = 0; i < 3 && ReportField(out, "paint_ms") < 0; ++i) {
        out = ProbeOutput(probe, std::chrono::seconds(10));
    }
    ASSERT_GE(ReportField(out, "paint_ms"), 0) << "the window was never seen painted: " << out;
    out = ProbeOutput(probe, std::chrono::seconds(10));
    window.Stop();
    EXPECT_GE(ReportField(out, "paint_ms"), 0) << "a painted window was not seen: " << out;
}

} // namespace
#endif
