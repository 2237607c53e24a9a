// The demo as a user meets it: the launcher's window against the simulator's
// default writer, the shipped sample opened and downloaded from the keyboard,
// then Blank Check, Program, Verify and Read clicked. Each operation must
// reach the chip and end well there (the simulator's trace shows the writer's
// final status 0 for its command), with no message box on the way: a chip that
// answered another IC's ID would stop every one of them with "Driver is
// mismatched", and an image read back whose checksum word was stale would be
// refused after Read.
#include "tests/support/xsession.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using xsession::XSession;
using xsession::XWindow;

class DemoSampleTest : public XSession {
protected:
    // Where the process buttons sit in the 980x831 main window (its layout file).
    struct Button {
        const char* name;
        int x, y;
        const char* finalStatus; // the writer's status block when its command ended well
        bool checksId = false;   // the window asks the chip's ID before it
        bool asks = false;       // a question follows a success
    };

    // The box an operation raised, or none once the window is back to polling the
    // writer, which it does only after the operation. Called after the
    // operation's last frame.
    std::optional<XWindow> BoxOrIdle() {
        Sim("trace-clear");
        const XWindow main = MainWindow();
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        do {
            for (const XWindow& w : Windows()) {
                if (w.id != main.id && w.type == "DIALOG") {
                    return w;
                }
            }
            if (WindowPollsWriter()) {
                return std::nullopt;
            }
            ExpectQuillonAlive();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline && !HasFailure());
        ADD_FAILURE() << "the window never polled the writer again";
        return std::nullopt;
    }
};

TEST_F(DemoSampleTest, TheSamplePassesEveryOperationInTheWindow) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow main = MainWindow();
    ASSERT_EQ(main.width, 980);
    WaitUntilPainted(main, "xsession-demo-started");

    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    // Download is offered once the window has connected the writer (its version asked).
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    Focus(main);
    Key("ctrl+d");
    // The default writer is a type-3 one: its first download asks for the package.
    const XWindow package = WaitForWindow("Select IC Connection Method");
    Focus(package);
    Key("Return");
    WaitForWindowGone("Select IC Connection Method");
    // The sequence ends with the user-specified data.
    const bool downloaded = WaitForTrace("> [8] 01 06");
    if (!downloaded)
        SaveShot(GrabScreen(), "xsession-demo-no-download");
    ASSERT_TRUE(downloaded) << "the download did not reach its last area";

    const Button buttons[] = {
        {"Blank Check", 89, 69, "< [8] 00 0B", true},
        {"Program", 226, 69, "< [8] 00 05"},
        {"Verify", 364, 69, "< [8] 00 07"},
        {"Read", 364, 97, "< [8] 00 09", false, true},
    };
    for (const Button& b : buttons) {
        Sim("trace-clear");
        Click(main, b.x, b.y);
        EXPECT_TRUE(WaitForTrace(b.finalStatus)) << b.name << " did not end well on the chip:\n"
                                                 << Sim("trace last=20");
        if (b.checksId) {
            // The Check ID box is ticked: the window asked the chip its ID first.
            EXPECT_TRUE(WaitForTrace("> [8] 83")) << b.name << " ran without asking the chip's ID";
        }
        auto box = BoxOrIdle();
        // A Read uploads what it read and offers to save it as a file: declined here.
        if (b.asks && box && box->title == "Confirm") {
            Focus(*box);
            Key("Escape");
            WaitForWindowGone("Confirm");
            box = BoxOrIdle();
        }
        EXPECT_FALSE(box.has_value()) << b.name << " raised \"" << (box ? box->title : "") << "\"";
        if (box) {
            SaveShot(Grab(*box), std::string("xsession-demo-box-") + b.name);
            Focus(*box);
            Key("Return");
        }
    }
    // The chip holds the sample's programme, and the device check names the IC.
    EXPECT_NE(Sim("state").find("chip id=0x0208"), std::string::npos) << Sim("state");
    WaitUntilPainted(main, "xsession-demo-after-read");
    ExpectQuillonAlive();
}

} // namespace
