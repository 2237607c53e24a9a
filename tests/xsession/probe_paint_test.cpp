// The start-up probe of the benchmarks (xprobe start) stops its clock when the
// window's content is painted, read back from the server only when the server
// reports a drawing: a window that maps blank and paints its content later is
// timed to the content, and a later drawing is not missed.
#include "tests/support/command_lines.h"
#include "tests/support/xsession.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#if defined(XPROBE) && defined(SLOWPAINT)
namespace {

std::string ProbeOutput(const std::string& command) {
    return quillon_test::CommandText(command + " 2>&1");
}

using quillon_test::ReportField;

class ProbePaintTest : public xsession::XSession {};

TEST_F(ProbePaintTest, StartUpIsTimedToTheContentNotToTheBlankWindow) {
    struct Case {
        int delayMs;
    };
    // At once, and after the blank window has long been mapped and drawn.
    for (const Case c : {Case{0}, Case{400}, Case{1500}}) {
        // A probe that misses the drawing waits for ever: the case ends it first.
        const std::string out = ProbeOutput("timeout 20 " + std::string(XPROBE) + " start " + SLOWPAINT +
                                            " " + std::to_string(c.delayMs));
        const double ms = ReportField(out, "startup_ms");
        ASSERT_GE(ms, 0) << "delay " << c.delayMs << ": no start-up reported: " << out;
        EXPECT_GE(ms, c.delayMs) << "the clock stopped before the content was there: " << out;
    }
}

TEST_F(ProbePaintTest, AWindowAlreadyPaintedIsSeenAtOnce) {
    // Shown and painted before the probe looks: no drawing will come to report it, so
    // the probe must read it back once without waiting for one.
    const pid_t window = ::fork();
    ASSERT_GE(window, 0);
    if (window == 0) {
        ::execl(SLOWPAINT, SLOWPAINT, "0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    WaitForWindow("Slow paint");
    // The first look may still see it drawn; by the second nothing is drawn any more.
    // A key that changes nothing stands for the press the probe times from.
    const std::string probe = "timeout 10 " + std::string(XPROBE) + " keypaint 'Slow paint' Shift_L";
    std::string out;
    for (int i = 0; i < 3 && ReportField(out, "paint_ms") < 0; ++i) {
        out = ProbeOutput(probe);
    }
    ASSERT_GE(ReportField(out, "paint_ms"), 0) << "the window was never seen painted: " << out;
    out = ProbeOutput(probe);
    ::kill(window, SIGKILL);
    ::waitpid(window, nullptr, 0);
    EXPECT_GE(ReportField(out, "paint_ms"), 0) << "a painted window was not seen: " << out;
}

} // namespace
#endif
