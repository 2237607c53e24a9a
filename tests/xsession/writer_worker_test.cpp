// The window's thread never waits on the writer: every chip operation a console
// sends (and the P-Timer window's download by command) runs its exchanges and
// pauses while the window goes on answering the window manager's pings, the
// console still gets the operation's own result, and the chip and the files hold
// what the operations did. The transport's check (on in every case) ends `quillon`
// should any exchange run on its GUI thread; the fixture fails the case then.
#include "tests/support/command_lines.h"
#include "tests/xsession/cases.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef XPROBE
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillon_test::ReportField;
using xsession::XWindow;
using xsession_cases::Probe;

class WriterWorkerSession : public xsession_cases::UserSession {
protected:
    // A type-1 writer on its standard firmware: a download asks no package.
    void StartWithPlainWriter() {
        Sim("set writer=1 pid=0x8007 fw=0x012D fwid=0x012D devtype=0x0208");
        ASSERT_NO_FATAL_FAILURE(StartQuillon());
        ASSERT_TRUE(WaitForTrace("] 31 ")) << "the window's poll never read the writer";
    }
    // One console command while the window is pinged; its probe report.
    std::string Command(const std::string& what, const std::string& code, const std::string& text = {}) {
        std::vector<std::string> arguments{"command", "0.1", "Quillon", code};
        if (!text.empty())
            arguments.push_back(text);
        const std::string out = Probe(CaseFolder(), arguments);
        std::printf("probe, %s: %s", what.c_str(), out.c_str());
        return out;
    }
    // The command answered `result`, and the window answered every ping, also
    // while the command ran: it did not run on the window's thread.
    void ExpectServed(const std::string& what, const std::string& out, double result) {
        EXPECT_EQ(ReportField(out, "result"), result) << what << ": " << out;
        EXPECT_EQ(ReportField(out, "unanswered"), 0) << what << ": " << out;
        EXPECT_GE(ReportField(out, "during"), 3) << what << " held the window's thread: " << out;
    }
    std::string ChipArea(int area) { return Sim("chip writer=1 area=" + std::to_string(area)); }
    // Setting > Download Setting > Lock Upload unticked: the writer then gives its
    // data back. The change goes to the writer by a download of the window's own,
    // whose notice for this writer's firmware is answered.
    void UnlockUploadOfPlainWriter() {
        Focus(MainWindow());
        ASSERT_TRUE(OpenMenu("alt+s").has_value());
        Key("Right Down Down Return");
        const XWindow notice = WaitForWindow("Warning");
        Focus(notice);
        Key("Return");
        ASSERT_TRUE(WaitForTrace("> [8] 01 06")) << "the download did not reach its last area";
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    }
};

TEST_F(WriterWorkerSession, ChipOperationsByCommandLeaveTheWindowAnswering) {
    ASSERT_NO_FATAL_FAILURE(StartWithPlainWriter());
    const fs::path sample = CopySample("QZ20M8.MTP");
    ExpectServed("open", Command("open", "512", sample.string()), 1);
    ExpectServed("download", Command("download", "513"), 1);
    ASSERT_TRUE(WaitForState("ddf ic=QZ20M8")) << Sim("state");

    ExpectServed("blank check", Command("blank check", "519"), 1);
    ExpectServed("program", Command("program", "520"), 1);
    EXPECT_EQ(xsession_cases::ChipDiffersFromFile(ChipArea(0), ChipArea(2), sample, "QZ20M8",
                                                  CaseFolder() / "ic-data"),
              "")
        << "the chip does not hold the file";
    ExpectServed("verify", Command("verify", "521"), 1);
    // The verify compares the chip: a changed byte fails it, still beside an answering window.
    Sim("chip writer=1 area=0 offset=0 hex=00");
    ExpectServed("verify of a changed chip", Command("verify of a changed chip", "521"), 0);
    ExpectServed("read", Command("read", "524"), 1);
    ExpectServed("erase", Command("erase", "522"), 1);
    EXPECT_EQ(xsession_cases::ChipAreaBlank(Sim("state"), 0), true) << Sim("state");
    ExpectServed("lock", Command("lock", "523"), 1);
    ExpectQuillonAlive();
}

TEST_F(WriterWorkerSession, AnUploadByCommandSavesWhatTheChipHeldBesideAnAnsweringWindow) {
    ASSERT_NO_FATAL_FAILURE(StartWithPlainWriter());
    const fs::path sample = CopySample("QZ20M8.MTP");
    ExpectServed("open", Command("open", "512", sample.string()), 1);
    WaitForWindow(sample.filename().string());
    ASSERT_NO_FATAL_FAILURE(UnlockUploadOfPlainWriter());
    ExpectServed("program", Command("program", "520"), 1);
    // A chip that differs from the file: the upload after a read brings the chip's bytes.
    Sim("chip writer=1 area=0 offset=2 hex=5A");
    ExpectServed("read", Command("read", "524"), 1);
    const fs::path saved = CaseFolder() / "uploaded.MTP";
    ExpectServed("upload", Command("upload", "514", saved.string()), 1);
    ASSERT_TRUE(fs::exists(saved)) << "the upload saved nothing";
    EXPECT_EQ(xsession_cases::ChipDiffersFromFile(ChipArea(0), ChipArea(2), saved, "QZ20M8",
                                                  CaseFolder() / "ic-data"),
              "")
        << "the saved file is not what the chip held";
    EXPECT_NE(xsession_cases::ChipDiffersFromFile(ChipArea(0), ChipArea(2), sample, "QZ20M8",
                                                  CaseFolder() / "ic-data"),
              "")
        << "the chip was never changed: the case shows nothing";
    ExpectQuillonAlive();
}

TEST_F(WriterWorkerSession, ThePTimerWindowsDownloadByCommandLeavesItAnswering) {
    ASSERT_NO_FATAL_FAILURE(StartWithPlainWriter());
    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+f").has_value());
    Key("Right Down Return"); // New > P-Timer
    const XWindow ptimer = WaitForWindow("for P-Timer");
    WaitUntilPainted(ptimer, "xsession-worker-ptimer");
    Sim("trace-clear");
    // The console's command reaches the P-Timer window through the main window.
    ExpectServed("P-Timer download", Command("P-Timer download", "513"), 1);
    EXPECT_TRUE(WaitForState("ddf ic=QZ38T6")) << Sim("state");
    ExpectQuillonAlive();
}

} // namespace
#endif
