// The launcher started from a program folder that lacks the Tessaro library, as a
// user starts it from the desktop: the failure comes in a box on the screen,
// captioned and marked as an error, and the program ends once it is answered.
#include "tests/xsession/cases.h"

#include <sys/wait.h>

#include <QColor>
#include <QImage>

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
    // An error's icon (red), not a warning's (yellow).
    const QImage picture = Grab(box);
    int red = 0;
    int yellow = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            yellow += c.red() > 180 && c.green() > 150 && c.blue() < 90 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 50) << "the box shows no error icon";
    EXPECT_LT(yellow, 10) << "the box shows a warning icon";
    EXPECT_EQ(MessageBoxText(box), "ERR_0036: Find no or Load Tessaro.DLL Failed !");
    const std::optional<int> status = AnswerLauncherBox(box);
    ASSERT_TRUE(status.has_value()) << "the launcher did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
}

} // namespace
