// The command-mode console started from the launcher's main window on a real X
// server: commands typed into it run in the main window, and the keyboard stays
// with the console, so the next command is typed there too.
#include "tests/support/xsession.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using xsession::XSession;
using xsession::XWindow;

class ConsoleFocusTest : public XSession {};

TEST_F(ConsoleFocusTest, CommandsTypedIntoTheConsoleLeaveItTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    WaitUntilPainted(MainWindow(), "xsession-console-main");
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
    Focus(MainWindow());
    Key("ctrl+shift+z"); // the main window starts the console
    const XWindow console = WaitForWindow(" - Wendle");
    Focus(console);
    // The file's name names its package: a download from the console asks nobody.
    const std::filesystem::path sample = CaseFolder() / "QZ20M8_PACKAGE8DIP.MTP";
    std::filesystem::copy_file(CopySample("QZ20M8.MTP"), sample);
    Type("Open " + sample.string());
    Key("Return");
    WaitForWindow("QZ20M8_PACKAGE8DIP.MTP"); // the main window shows the file
    EXPECT_EQ(FocusedWindow(), console.id) << "the keyboard left the console";
    Type("Download");
    Key("Return");
    ASSERT_TRUE(WaitForState("ddf ic=QZ20M8")) << "the download never reached the writer: " << Sim("state");
    // The command ends after the writer has its data: the console is given the
    // keyboard back then.
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    while (FocusedWindow() != console.id && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(FocusedWindow(), console.id) << "the keyboard left the console";
    ExpectQuillonAlive();
}

} // namespace
