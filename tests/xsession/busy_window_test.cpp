// Windows opened while the writer works paint at once and keep painting: a menu
// and the File > Exit refusal during a Blank Check that the writer holds busy,
// and the firmware update dialog and its questions through a whole update.
#include "tests/support/xsession.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

// Where the main window's Blank Check button is (the Process group's first button).
constexpr int kBlankCheckX = 88, kBlankCheckY = 69;

class BusyWindowTest : public XSession, public ::testing::WithParamInterface<const char*> {
protected:
    // The main window with the sample opened and downloaded (the package question
    // answered with OK), ready for chip operations.
    void StartReadyForChipOperations() {
        ASSERT_NO_FATAL_FAILURE(StartQuillon(xsession::WithDispatcher(GetParam())));
        ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
        OpenProgrammingFile(CopySample("QZ20M8.MTP"));
        PressForWindow("ctrl+d", "Select IC Connection Method");
        Key("Return");
        WaitForWindowGone("Select IC Connection Method");
        ASSERT_TRUE(WaitForTrace("WRITE ok")) << "the download never reached the writer";
        // The process buttons ignore a click until the download has ended.
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    }

    // Waits until the main window shows `region` as it did in `reference` again.
    bool WaitUntilRepainted(const QImage& reference, const QRect& region) {
        const QRect area = region.intersected(reference.rect());
        QImage now;
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        do {
            now = Grab(MainWindow());
            if (!now.isNull() && now.copy(area) == reference.copy(area)) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        SaveShot(now, "xsession-main-window-after-menu");
        return false;
    }

    // A chip operation that lasts until ReleaseWriter.
    void StartHeldBlankCheck() {
        HoldWriterBusy();
        Sim("trace-clear");
        Click(MainWindow(), kBlankCheckX, kBlankCheckY);
        // The writer has answered busy to the running operation's poll.
        ASSERT_TRUE(WaitForTrace("ACK ok < [8] 01")) << Sim("trace last=20");
    }
};

TEST_P(BusyWindowTest, MenuAndExitRefusalDuringBlankCheckArePainted) {
    StartReadyForChipOperations();
    ASSERT_FALSE(HasFailure());
    StartHeldBlankCheck();

    // The main window paints during the operation, and repaints what a menu covered.
    WaitUntilPainted(MainWindow(), "xsession-main-window-during-blank-check");
    const QImage before = Grab(MainWindow());
    const QImage screenBefore = GrabScreen();

    Focus(MainWindow());
    const auto file = OpenMenu("alt+f");
    ASSERT_TRUE(file.has_value()) << "File did not open during Blank Check";
    WaitUntilPainted(*file, "xsession-file-menu-during-blank-check", screenBefore);
    // File > Exit (the last entry) is refused while the operation runs.
    Key("Up");
    const QImage withMenu = GrabScreen();
    Key("Return");
    const XWindow refusal = WaitForWindow("Warning");
    WaitUntilPainted(refusal, "xsession-exit-refusal-during-blank-check", withMenu);
    Key("Return");
    WaitForWindowGone("Warning");

    Focus(MainWindow());
    const QImage beforeSetting = GrabScreen();
    const auto setting = OpenMenu("alt+s");
    ASSERT_TRUE(setting.has_value()) << "Setting did not open during Blank Check";
    WaitUntilPainted(*setting, "xsession-setting-menu-during-blank-check", beforeSetting);
    const QRect covered(setting->x - MainWindow().x, setting->y - MainWindow().y, setting->width,
                        setting->height);
    Key("Escape Escape");
    WaitForWindowGone(setting->title);
    EXPECT_TRUE(WaitUntilRepainted(before, covered)) << "what the menu covered stayed unpainted";

    ReleaseWriter();
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(Dispatchers, BusyWindowTest, ::testing::ValuesIn(xsession::kDispatchers),
                         [](const auto& row) { return std::string(row.param); });

} // namespace
