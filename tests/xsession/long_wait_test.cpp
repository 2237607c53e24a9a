// What the window shows while the writer keeps it waiting for long. A download
// whose data all went out waits for the writer's checksum: the list keeps the
// download's own line and the bar stands full, so the wait does not look like a
// download that has not begun. A Program whose command the writer does not take
// yet says nothing of programming until the writer has taken it; once it has,
// the operation's line follows and the chip is programmed.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <QColor>
#include <QImage>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

// The progress bar's place in the 980x831 main window (its layout file): a band
// across the window between the message list and the status line, 55 to 30
// pixels above the window's foot; its far end is filled only when the bar stands
// at (nearly) 100.
constexpr int kBarLeftX = 40, kBarRightX = 940;
constexpr int kBarTopFromFoot = 55, kBarBottomFromFoot = 30;

class LongWaitTest : public XSession {
protected:
    std::vector<std::string> Lines() { return MessageLines(); }
    std::string LastLine() {
        const std::vector<std::string> lines = Lines();
        return lines.empty() ? std::string() : lines.back();
    }
    // Asks `done` until it holds or the suite's patience has gone.
    bool Until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline || HasFailure())
                return false;
            ExpectQuillonAlive();
            std::this_thread::sleep_for(300ms);
        }
        return true;
    }
    // One of the writer's counters ("oppolls", "sumpolls": the polls it answered).
    // A held writer's trace moves too fast to find one command in it.
    long Counter(const std::string& name) {
        const std::string state = Sim("state");
        const auto at = state.find(" " + name + "=");
        return at == std::string::npos ? -1 : std::stol(state.substr(at + name.size() + 2));
    }
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& line : lines) {
            out += "  " + line + "\n";
        }
        return out;
    }

    void StartWithTheSample() {
        ASSERT_NO_FATAL_FAILURE(StartQuillon());
        ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
        OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    }
    void StartDownload() { DownloadWithDefaultPackage(); }
    // Whether a row of the bar has both its ends painted otherwise in `now` than in
    // `idle` (the bar at 0).
    static bool BarFull(const QImage& idle, const QImage& now) {
        for (int y = idle.height() - kBarTopFromFoot; y < idle.height() - kBarBottomFromFoot; ++y) {
            if (idle.pixel(kBarRightX, y) != now.pixel(kBarRightX, y) &&
                idle.pixel(kBarLeftX, y) != now.pixel(kBarLeftX, y)) {
                return true;
            }
        }
        return false;
    }
};

// The writer answers the checksum poll of the download's ROM data busy: the
// download's line stays the last one and the bar stands full. Once the writer
// answers, the download ends and Program reaches the chip.
TEST_F(LongWaitTest, TheDownloadsChecksumWaitShowsTheDownloadAndAFullBar) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheSample());
    const QImage idle = Grab(MainWindow());
    Sim("fault writer=1 kind=busy poll=sum datakind=0 count=forever");
    const long pollsBefore = Counter("sumpolls");
    ASSERT_NO_FATAL_FAILURE(StartDownload());
    // Many busy answers to the ROM data's checksum poll have come (far more than
    // the one poll each of the download's other kinds makes).
    ASSERT_TRUE(Until([&] { return Counter("sumpolls") >= pollsBefore + 100; }))
        << "the ROM data's checksum was never waited for:\n"
        << Sim("trace last=20");
    EXPECT_EQ(LastLine(), "Downloading Driver and File ......") << Joined(Lines());
    const QImage waiting = Grab(MainWindow());
    const bool full = BarFull(idle, waiting);
    if (!full)
        SaveShot(waiting, "xsession-long-wait-download");
    EXPECT_TRUE(full) << "the bar does not stand full while the writer sums";

    Sim("clear writer=1");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    Sim("trace-clear");
    Click(MainWindow(), 226, 69); // Program
    ASSERT_TRUE(WaitForTrace("< [8] 00 05")) << "Program did not end well:\n" << Sim("trace last=20");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Program never ended";
    EXPECT_EQ(xsession_cases::ChipDiffersFromSample(Sim("chip writer=1 area=0"), Sim("chip writer=1 area=2"),
                                                    "QZ20M8.MTP", "QZ20M8", CaseFolder() / "ic-data"),
              "");
    ExpectQuillonAlive();
}

// The writer does not take Program's command yet (its acknowledgement reads
// busy): the list says nothing of programming meanwhile. Once it takes it,
// "Programming ......" and "Complete and ok" follow and the chip holds the file.
TEST_F(LongWaitTest, ProgramSaysProgrammingOnceTheWriterTookIt) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheSample());
    ASSERT_NO_FATAL_FAILURE(StartDownload());
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    const std::vector<std::string> before = Lines();
    ASSERT_FALSE(before.empty());

    Sim("fault writer=1 kind=busy poll=op cmd=0x05 value=1 count=forever");
    const long pollsBefore = Counter("oppolls");
    Click(MainWindow(), 226, 69); // Program
    // The command's acknowledgement has read busy many times (a trace that long
    // would have moved the command itself out of sight).
    const bool held = Until([&] { return Counter("oppolls") >= pollsBefore + 200; });
    if (!held)
        SaveShot(GrabScreen(), "xsession-long-wait-no-program");
    ASSERT_TRUE(held) << "Program never reached the writer:\n" << Sim("trace last=30");
    const std::vector<std::string> waiting = Lines();
    for (std::size_t i = before.size(); i < waiting.size(); ++i) {
        EXPECT_NE(waiting[i], "Programming ......") << "said before the writer took it:\n" << Joined(waiting);
    }

    Sim("clear writer=1");
    ASSERT_TRUE(WaitForTrace("< [8] 00 05")) << "Program did not end well:\n" << Sim("trace last=20");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Program never ended";
    std::vector<std::string> after;
    Until([&] {
        after = Lines();
        return !after.empty() && after.back() == "Complete and ok";
    });
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[after.size() - 2], "Programming ......") << Joined(after);
    EXPECT_EQ(after.back(), "Complete and ok") << Joined(after);
    EXPECT_EQ(xsession_cases::ChipDiffersFromSample(Sim("chip writer=1 area=0"), Sim("chip writer=1 area=2"),
                                                    "QZ20M8.MTP", "QZ20M8", CaseFolder() / "ic-data"),
              "");
    ExpectQuillonAlive();
}

} // namespace
