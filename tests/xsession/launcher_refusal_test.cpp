// The launcher started from a copy of the program folder without its driver files,
// as a user starts it from the desktop: Tessaro refuses to load, and its reason
// comes in a box on the screen; the program then ends with a failure status.
#include "tests/xsession/cases.h"

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using xsession::XWindow;

class LauncherRefusal : public xsession_cases::PrivateFolderSession {};

TEST_F(LauncherRefusal, NoDriverIsSaidInABoxAndEndsWithAFailure) {
    const char* shared = std::getenv("QUILLON_BIN_DIR");
    ASSERT_NE(shared, nullptr);
    std::vector<std::string> drivers;
    for (const auto& entry : std::filesystem::directory_iterator(shared)) {
        if (entry.path().filename().string().starts_with("Driver")) {
            drivers.push_back(entry.path().filename().string());
        }
    }
    ASSERT_FALSE(drivers.empty()) << "the program folder ships no driver";
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolder(drivers));
    // The first window the launcher shows is the box.
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    const XWindow box = MainWindow();
    EXPECT_EQ(box.title, "Error");
    WaitUntilPainted(box, "xsession-launcher-no-driver");
    EXPECT_EQ(MessageBoxText(box), "ERR_0030: Find or Load Driver Failed !");
    const std::optional<int> status = AnswerLauncherBox(box);
    ASSERT_TRUE(status.has_value()) << "the launcher did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "wait status " << *status;
    EXPECT_FALSE(Shown("Quillon")) << "a main window was shown";
}

} // namespace
