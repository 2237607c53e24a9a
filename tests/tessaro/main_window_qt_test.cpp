// The bare Qt main window over CMainUI, offscreen: connected to the simulated
// writer after a poll (with a screenshot), and the close box while programming.
#include "qt_main_window_fixture.h"

#include "tessaro/qtview/OutputList.h"
#include "tessaro/qtview/QtRun.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QTimer>

#include "common/CmdModeCodes.h"
#include "platform/profile.h"
#include "platform/winmsg.h"
#include "tests/support/screenshot.h"
#include "writer/protocol/WriterProtocol.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tessaro::test {
namespace {

// The program's application (qt_test_main.cpp).
QApplication& Application() {
    return *static_cast<QApplication*>(QApplication::instance());
}

// The bare window: no language or menus built, as start-up leaves it before them.
class BareQtMainWindowTest : public QtMainWindowTest {
protected:
    void SetUp() override {
        Application();
        QtMainWindowTest::SetUp();
        CreateQtMainWindow();
        qtMain->UpdateUI(1, 0, 0, 0, 0, 1, 0, 1, ""); // as start-up leaves it
        qtView->show();
    }
    std::string Label(int id) const {
        auto* label = qtView->findChild<QLabel*>(QString("idc_%1").arg(id));
        return label != nullptr ? label->text().toStdString() : std::string{};
    }
};

TEST_F(BareQtMainWindowTest, ScreenshotAfterThePollShowsTheFirmware) {
    AddWriter();
    qtMain->OnTimer(1);
    ServeUntilIdle();
    EXPECT_EQ(Label(mainui::IDC_FW_TEXT), "F/W: Kestrane 012D");

    quillon_test::SaveScreenshot(*qtView, "main-window-bare.png");
}

TEST_F(BareQtMainWindowTest, CloseBoxWhileProgrammingIsRefused) {
    AddWriter();
    qtMain->OnTimer(1);
    ServeUntilIdle();
    SelectIc("QZ20M8");
    // The writer holds a download, so the run gets past its checks to the Program,
    // which the writer then keeps busy until the fault is cleared. The window is
    // served until the Program has reached the writer: the checks before it may end
    // a run within one turn of the loop, whatever the machine's speed.
    WriterHoldsADownload();
    // Busy only for the Program's command: the run reads the writer's seal before it.
    Control("fault writer=1 kind=busy poll=op cmd=0x05 value=1 count=forever");
    clock.Hold(true); // the busy limit waits for the close box, however slow the machine
    ClearTrace();
    qtMain->OnBtnProgramEx();
    const auto programming = [&] {
        const std::vector<BYTE> codes = CommandCodes();
        return std::find(codes.begin(), codes.end(), writer::USB_CMD_WRITE_ALL) != codes.end();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!programming() && qtMain->Busy() && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    ASSERT_TRUE(programming()) << "the run never reached the Program";
    qtView->close();
    EXPECT_TRUE(qtView->isVisible());
    EXPECT_FALSE(qtMain->QuitRequested());
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text, "Cannot exit program when the writer is running !");
    Control("clear writer=1");
    clock.Hold(false);
    ServeUntilIdle();
    qtView->close(); // now the program may end
    EXPECT_TRUE(qtMain->QuitRequested());
}

// A checksum range clicked while the writer holds the file: whether the writer is
// idle is asked off the window's thread (the transport's check ends the test
// otherwise), and the changed numbers then go to the writer by a download.
TEST_F(QtMainWindowTest, AClickedChecksumRangeReachesTheWriterOffTheWindowsThread) {
    Application();
    ASSERT_NO_FATAL_FAILURE(ShowWithTheSampleDownloaded());
    ClearTrace();
    auto* range = qtView->findChild<QRadioButton*>(QString("idc_%1").arg(mainui::IDC_RANGE_CODE_OPT));
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(range->isEnabled());
    range->click();
    const auto downloaded = [&] {
        const std::vector<BYTE> codes = CommandCodes();
        return std::find(codes.begin(), codes.end(), writer::USB_CMD_DOWNLOAD) != codes.end();
    };
    // The download is started from the window's thread once the writer said it is idle.
    for (int turn = 0; turn < 50 && !downloaded(); ++turn)
        ServeUntilIdle();
    const std::vector<BYTE> codes = CommandCodes();
    ASSERT_FALSE(codes.empty()) << "the writer was never asked";
    EXPECT_EQ(codes.front(), writer::USB_CMD_STATUS)
        << "the download came before the writer said it was idle";
    EXPECT_TRUE(downloaded()) << "the changed numbers never went to the writer";
}

// A console's Program runs on the operation worker while the window serves: a click on
// Program that comes meanwhile starts nothing (the command holds the busy flag), and
// the command still answers with its own Program's result.
TEST_F(QtMainWindowTest, AClickWhileACommandsProgramRunsStartsNothing) {
    Application();
    sim::WriterConfig writer = StandardWriter();
    writer.devType = 0x0208; // the chip in the socket is the sample's IC
    ASSERT_NO_FATAL_FAILURE(ShowWithTheSampleDownloaded(writer));
    // The writer keeps the command's Program busy until the click has come; time
    // stands meanwhile, so the writer's busy limit waits for the click however slowly
    // this machine schedules the clicking thread.
    Control("fault writer=1 kind=busy poll=op cmd=0x05 value=1 count=forever");
    clock.Hold(true);
    ClearTrace();
    const auto programs = [&] {
        const std::vector<BYTE> codes = CommandCodes();
        return std::count(codes.begin(), codes.end(), writer::USB_CMD_WRITE_ALL);
    };
    std::atomic<int> clicked{-1};
    std::atomic<bool> answered{false};
    std::thread user([&] {
        while (programs() == 0 && !answered.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The click reaches the window's thread as the Qt loop would hand it over.
        if (!answered.load())
            platform::RunOnWindowThread(qtMain->GetSafeHwnd(),
                                        [&] { clicked.store(qtMain->OnBtnProgramEx()); });
        Control("clear writer=1");
        clock.Hold(false);
    });
    COPYDATASTRUCT program{CMDMODE_PROGRAM, 0, nullptr};
    const int result = qtMain->OnCopyData(nullptr, &program);
    answered.store(true);
    user.join();
    ServeUntilIdle();
    std::string said;
    for (qtview::OutputList* list : qtView->findChildren<qtview::OutputList*>())
        for (int row = 0; row < list->Count(); ++row)
            said += list->Line(row).toStdString() + "\n";
    EXPECT_EQ(result, 1) << "the command's Program did not answer its own result:\n" << said;
    EXPECT_EQ(clicked.load(), 0) << "the click was taken while the command's Program ran";
    EXPECT_EQ(programs(), 1) << "a second Program reached the writer";
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

using ModalMainWindowTest = MainWindowTest;

// The whole start of the main window as ModuleEntry runs it, ended by its close box.
TEST_F(ModalMainWindowTest, StartsPollsAndEndsThroughItsCloseBox) {
    Application();
    AddWriter();
    app().m_strAPName = "QuillonModalTest" + std::to_string(::getpid());
    bool closed = false;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        clock.Advance(250); // the test clock moves the poll timer along
        // Once the poll has shown the writer, close the window as the user would.
        HWND window = FindWindow(app().m_strAPName.c_str(), nullptr);
        auto* main = dynamic_cast<CMainUI*>(app().m_pwndMain);
        if (window != nullptr && main != nullptr && app().m_bIsConnect && !closed) {
            closed = true;
            PostMessage(window, WM_CLOSE, 0, 0);
        }
    });
    closer.start();
    qtview::RunMainWindowModal(app());
    EXPECT_TRUE(closed);
    EXPECT_EQ(app().m_pwndMain, nullptr);
    EXPECT_EQ(GetPrivateProfileString("Setting", "Security Mode", "", app().m_strConfigINI), "Off");
}

// A run lowers the writer's flag between two of its accesses (the chip check before
// a Program, then the Program): the close box still meets the run there.
TEST_F(BareQtMainWindowTest, CloseBoxBetweenTwoWriterAccessesOfARunIsRefused) {
    AddWriter();
    qtMain->OnTimer(1);
    ServeUntilIdle();
    ASSERT_NE(app().m_bCanCloseProgram.load(), 0);
    qtMain->m_bProgCmdToken.store(1); // a run holds the window, between two writer accesses
    qtView->close();
    EXPECT_TRUE(qtView->isVisible());
    EXPECT_FALSE(qtMain->QuitRequested());
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text, "Cannot exit program when the writer is running !");
    qtMain->m_bProgCmdToken.store(0);
    qtView->close(); // the run has ended: now the program may end
    EXPECT_TRUE(qtMain->QuitRequested());
}

} // namespace
} // namespace tessaro::test
