// The launcher's main window on a real X server: it appears painted, and so does
// a menu opened from the keyboard.
#include "tests/support/xsession.h"

namespace {

using xsession::XSession;

class StartupTest : public XSession {};

TEST_F(StartupTest, MainWindowAndFileMenuArePainted) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    WaitUntilPainted(MainWindow(), "xsession-main-window");
    Focus(MainWindow());
    const QImage before = GrabScreen();
    const auto menu = OpenMenu("alt+f");
    ASSERT_TRUE(menu.has_value()) << "File did not open";
    WaitUntilPainted(*menu, "xsession-file-menu", before);
    Key("Escape Escape");
    ExpectQuillonAlive();
}

} // namespace
