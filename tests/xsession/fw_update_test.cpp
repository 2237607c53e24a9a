// Tool > F/W Update on a writer that already runs the newest firmware: the
// dialog, its "newest, update anyway?" question and the dialog through the whole
// update, which the writer paces with slow page erases, are painted as they
// come, not after the next X event.
#include "tests/xsession/cases.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

using xsession_cases::kUpdateTitle;

class FirmwareUpdateTest : public XSession, public ::testing::WithParamInterface<const char*> {};

TEST_P(FirmwareUpdateTest, DialogAndQuestionPaintThroughTheWholeUpdate) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon(xsession::WithDispatcher(GetParam())));
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
    // Every page erase reads busy a while: the update lasts.
    Sim("set writer=1 erasebusy=400");

    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+t").has_value()) << "Tool did not open";
    const QImage withMenu = GrabScreen();
    Key("Return"); // F/W Update, the first entry
    const XWindow dialog = WaitForWindow(kUpdateTitle);
    WaitUntilPainted(dialog, "xsession-fw-update-dialog", withMenu);
    Focus(dialog);
    const QImage withDialog = GrabScreen();
    Key("Return"); // Start, the default button

    const XWindow question = WaitForWindow("Warning");
    WaitUntilPainted(question, "xsession-fw-update-newest-question", withDialog);
    Focus(question);
    Key("Return"); // Yes: update anyway

    // Mid-update: the writer is erasing its pages.
    ASSERT_TRUE(WaitForTrace("SETFEAT")) << Sim("trace last=20");
    const XWindow updating = WaitForWindow(kUpdateTitle);
    WaitUntilPainted(updating, "xsession-fw-update-during-update");
    // It keeps painting: the progress it shows moves on while the update runs.
    const QImage early = Grab(updating);
    QImage later;
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    do {
        later = Grab(updating);
        if (!later.isNull() && later != early) {
            break;
        }
        ExpectQuillonAlive();
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline && !HasFailure());
    SaveShot(later, "xsession-fw-update-later");
    EXPECT_NE(later, early) << "the dialog stopped painting during the update";
    ExpectQuillonAlive();
}

// A download to a writer on older firmware checks it from the download's worker
// thread: the update dialog it opens is the GUI thread's, shown and painted.
TEST_P(FirmwareUpdateTest, DownloadToAnOutdatedWriterOpensTheUpdateDialog) {
    Sim("set writer=1 fw=0x0127 fwid=0x0127");
    ASSERT_NO_FATAL_FAILURE(StartQuillon(xsession::WithDispatcher(GetParam())));
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    const XWindow notice = PressForWindow("ctrl+d", "Warning!!!");
    const QImage withNotice = GrabScreen();
    Focus(notice);
    Key("Return");
    const XWindow dialog = WaitForWindow(kUpdateTitle);
    WaitUntilPainted(dialog, std::string("xsession-fw-update-from-download-") + GetParam(), withNotice);
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(Dispatchers, FirmwareUpdateTest, ::testing::ValuesIn(xsession::kDispatchers),
                         [](const auto& row) { return std::string(row.param); });

} // namespace
