// The launcher started from a program folder that lacks the Tessaro library, as a
// user starts it from the desktop: the failure comes in a box on the screen,
// captioned as an error, and the program ends once it is answered.
#include "tests/xsession/cases.h"

#include <sys/wait.h>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;
using xsession::XWindow;

class LauncherFailure : public xsession_cases::PrivateFolderSession {};

TEST_F(LauncherFailure, AMissingLibraryIsSaidInABox) {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolder({"libtessaro.so"}));
    // The first window the launcher shows is its box.
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    const XWindow box = MainWindow();
    EXPECT_EQ(box.title, "Error");
    WaitUntilPainted(box, "xsession-launcher-missing-library");
    EXPECT_EQ(MessageBoxText(box), "ERR_0036: Find no or Load Tessaro.DLL Failed !");
    const pid_t launcher = xsession::WindowProcess(DisplayName(), box.id);
    ASSERT_GT(launcher, 0);
    Focus(box);
    Key("Return");
    const std::optional<int> status = xsession::WaitForExit(launcher, 60s);
    ASSERT_TRUE(status.has_value()) << "the launcher did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
}

} // namespace
