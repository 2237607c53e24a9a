// Keys as the window cases send them: they reach the dialog that its program
// shows, also when the keyboard was given to the window the dialog blocks.
#include "tests/support/xsession.h"

namespace {

using xsession::XSession;
using xsession::XWindow;

class KeyboardTest : public XSession {};

TEST_F(KeyboardTest, KeysReachTheDialogThatBlocksTheFocusedWindow) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    Focus(MainWindow());
    Key("ctrl+o");
    const XWindow chooser = WaitForWindow("Open");
    // The keyboard goes to the main window, which the chooser blocks: the program
    // hands it on to the chooser.
    Focus(MainWindow());
    Key("Escape");
    WaitForWindowGone(chooser.title);
    ExpectQuillonAlive();
}

} // namespace
