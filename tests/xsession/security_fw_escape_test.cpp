// A writer on security firmware, Security Mode switched on and off again: the
// window says the firmware does not fit the mode and opens Update F/W. Escaped,
// that window goes, as Quit makes it go: the main window's File menu opens again,
// and closing the main window ends the program.
#include "tests/xsession/cases.h"

#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using xsession::XWindow;

using xsession_cases::kUpdateTitle;

class SecurityFirmwareEscape : public xsession_cases::PrivateFolderSession {
protected:
    // Setting > Security Mode > On, or Off, from the keyboard. The menu opens on its
    // first entry that can be chosen: in security mode that is Security Mode itself.
    // Shown a second time, a menu comes without its window type: any new window is it.
    void SecurityMode(bool on) {
        Focus(MainWindow());
        Key("alt+s");
        const auto menu = WaitFor([&](const XWindow& w) { return w.id != MainWindow().id; });
        ASSERT_TRUE(menu.has_value()) << "the Setting menu never opened";
        Key(on ? "Down Down Down Right Return" : "Right Down Return");
    }
};

TEST_F(SecurityFirmwareEscape, TheEscapedUpdateWindowLeavesTheMainWindowWorking) {
    Sim("set writer=1 type=1 fw=0xF501");
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
    const pid_t quillon = xsession::WindowProcess(DisplayName(), MainWindow().id);
    ASSERT_GT(quillon, 0);

    ASSERT_NO_FATAL_FAILURE(SecurityMode(true));
    ASSERT_NO_FATAL_FAILURE(SecurityMode(false));
    const XWindow warning = WaitForWindow("Warning");
    ASSERT_NE(warning.id, 0u) << "switching the mode off said nothing of the firmware";
    EXPECT_NE(MessageBoxText(warning).find("FW not apply for non-security mode"), std::string::npos);
    Focus(warning);
    Key("Return");
    const XWindow update = WaitForWindow(kUpdateTitle);
    ASSERT_NE(update.id, 0u) << "Update F/W never opened";
    Focus(update);
    Key("Escape");
    WaitForWindowGone(kUpdateTitle);

    Focus(MainWindow());
    EXPECT_TRUE(OpenMenu("alt+f").has_value()) << "the File menu no longer opens";
    Key("Escape");

    xsession::RequestClose(DisplayName(), MainWindow().id);
    const std::optional<int> status = xsession::WaitForExit(quillon, 30s);
    ASSERT_TRUE(status.has_value()) << "quillon runs on after its main window was closed\n" << QuillonLog();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status << "\n"
                                                                 << QuillonLog();
}

} // namespace
