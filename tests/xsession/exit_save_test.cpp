// Leaving the real launcher with a changed programming file: the close box (as a
// window manager sends it) and File > Exit both ask to save it, and Yes saves it
// under the name typed into the save dialog before the program ends.
#include "tests/support/xsession.h"

#include <X11/Xlib.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;
using xsession::XSession;
using xsession::XWindow;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ExitSaveTest : public XSession {
protected:
    // What a window manager's close box sends: WM_DELETE_WINDOW.
    void CloseBox(const XWindow& window) {
        Display* display = XOpenDisplay(DisplayName().c_str());
        ASSERT_NE(display, nullptr);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window.id;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window.id, False, NoEventMask, &event);
        XFlush(display);
        XCloseDisplay(display);
    }

    // Opens the sample, changes it through Setting > Identification Code Setting,
    // leaves the program by `leave` and answers the questions; the saved file.
    void ChangeAndLeave(const std::function<bool()>& leave, const fs::path& saved) {
        // A writer whose download asks for no package.
        Sim("set writer=1 pid=0x8007 devtype=0x0208");
        ASSERT_NO_FATAL_FAILURE(StartQuillon());
        ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
        const fs::path file = CopySample("QZ20M8.MTP");
        ASSERT_NO_FATAL_FAILURE(OpenProgrammingFile(file));
        Focus(MainWindow());
        ASSERT_TRUE(OpenMenu("alt+s").has_value());
        Key("Down Return");
        WaitForWindow("Identification Code");
        Key("Return"); // OK: the file is changed and downloaded again
        WaitForWindowGone("Identification Code");
        // This writer model cannot keep the code: the download says so.
        WaitForWindow("Warning");
        Key("Return");
        WaitForWindowGone("Warning");
        WaitForWindow("*"); // the title marks the change

        // The download may still run: its menus are grey, or the program refuses to
        // end; the user tries again.
        bool confirmed = false;
        for (int attempt = 0; attempt < 20 && !confirmed; ++attempt) {
            if (!leave()) {
                Key("Escape");
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                continue;
            }
            const auto asked =
                WaitFor([](const XWindow& w) { return w.title == "Confirm" || w.title == "Warning"; });
            ASSERT_TRUE(asked.has_value()) << "leaving asked nothing";
            confirmed = asked->title == "Confirm";
            if (!confirmed) {
                Key("Return");
                WaitForWindowGone("Warning");
            }
        }
        ASSERT_TRUE(confirmed);
        Key("Return"); // Yes
        const auto chooser =
            WaitFor([](const XWindow& w) { return w.title.find("Save") != std::string::npos; });
        ASSERT_TRUE(chooser.has_value()) << "no save dialog";
        Key("ctrl+a");
        Type(saved.string());
        Key("Return");
        WaitForWindowGone(MainWindow().title);
        ASSERT_TRUE(fs::exists(saved));
        EXPECT_EQ(Slurp(saved).substr(0, 16), Slurp(file).substr(0, 16)) << "the same head record";
    }
};

TEST_F(ExitSaveTest, CloseBoxAsksToSaveAChangedFile) {
    ChangeAndLeave(
        [&] {
            CloseBox(MainWindow());
            return true;
        },
        CaseFolder() / "closed.MTP");
}

TEST_F(ExitSaveTest, FileExitAsksToSaveAChangedFile) {
    ChangeAndLeave(
        [&] {
            // A click on "File" at the left end of the menu bar, as a user opens it.
            Click(MainWindow(), 12, 10);
            const auto menu =
                WaitFor([](const XWindow& w) { return w.type == "DROPDOWN_MENU" || w.type == "POPUP_MENU"; },
                        std::chrono::seconds(3));
            if (!menu.has_value()) {
                return false;
            }
            Key("Up Return"); // Exit, the last entry
            return true;
        },
        CaseFolder() / "exited.MTP");
}

} // namespace
