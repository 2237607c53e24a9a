// The demo as a user meets it: the launcher's window against the simulator's
// default writer, the shipped sample opened and downloaded from the keyboard,
// then Blank Check, Program, Verify and Read clicked, and, after a second
// download, Auto from the smart-programming dialog. Each operation must reach
// the chip and end well there (the simulator's trace shows the writer's final
// status 0 for its command), with no message box on the way: a chip that
// answered another IC's ID would stop every one of them with "Driver is
// mismatched", and an image read back whose checksum word was stale would be
// refused after Read. Auto must leave the chip as the IC's sequence says:
// erased, programmed, verified and locked.
#include "tests/support/xsession.h"
#include "tests/xsession/cases.h"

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

    // Ctrl+D in the main window, until the writer has taken the whole download.
    void Download(const char* lastArea = "> [8] 01 06") {
        Sim("trace-clear");
        const auto started = [&] {
            return Sim("trace").find("WRITE") != std::string::npos || Shown("Select IC Connection Method");
        };
        ASSERT_TRUE(PressUntil("ctrl+d", started)) << "the window never took the download";
        // The default writer is a type-3 one: its download asks for the package first,
        // unless the window already knows it; the download's frames follow the answer.
        bool downloaded = false;
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        do {
            for (const XWindow& w : Windows()) {
                if (w.title.find("Select IC Connection Method") != std::string::npos) {
                    Focus(w);
                    Key("Return");
                    WaitForWindowGone("Select IC Connection Method");
                }
            }
            downloaded = Sim("trace").find(lastArea) != std::string::npos;
            ExpectQuillonAlive();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (!downloaded && std::chrono::steady_clock::now() < deadline && !HasFailure());
        if (!downloaded)
            SaveShot(GrabScreen(), "xsession-demo-no-download");
        ASSERT_TRUE(downloaded) << "the download did not reach its last area";
        // The process buttons ignore a click until the download has ended.
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    }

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

// The window's downloads lock the upload (Lock Upload is on from the start), yet
// Read's upload brings back what the chip held: that is no downloaded programme.
TEST_F(DemoSampleTest, TheSamplePassesEveryOperationInTheWindow) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow main = MainWindow();
    ASSERT_EQ(main.width, 980);
    WaitUntilPainted(main, "xsession-demo-started");

    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    // Download is offered once the window has connected the writer (its version asked).
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    ASSERT_NO_FATAL_FAILURE(Download());
    // The download locked the upload of the programme (the file information's lock byte).
    EXPECT_EQ(Sim("store writer=1 kind=8 offset=23 length=1"), "FF\n") << "the download left the upload open";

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
        // A Read uploads what it read and offers to save it as a file: declined here.
        // The read restarts the window's writer poll before it uploads, so the
        // window may look idle before the offer comes: the offer is waited for first.
        if (b.asks) {
            const XWindow offer = WaitForWindow("Confirm");
            Focus(offer);
            Key("Escape");
            WaitForWindowGone("Confirm");
        }
        const auto box = BoxOrIdle();
        EXPECT_FALSE(box.has_value()) << b.name << " raised \"" << (box ? box->title : "") << "\"";
        if (box) {
            SaveShot(Grab(*box), std::string("xsession-demo-box-") + b.name);
            Focus(*box);
            Key("Return");
        }
    }
    // The chip holds the sample's programme, and the device check names the IC.
    EXPECT_EQ(xsession_cases::ChipDiffersFromSample(Sim("chip writer=1 area=0"), Sim("chip writer=1 area=2"),
                                                    "QZ20M8.MTP", "QZ20M8", CaseFolder() / "ic-data"),
              "");
    EXPECT_NE(Sim("state").find("chip id=0x0208"), std::string::npos) << Sim("state");
    WaitUntilPainted(main, "xsession-demo-after-read");

    // Auto, as a user reaches it: the smart-programming dialog sends the IC's sequence
    // to the writer (Set Writer, offered while the window's data are the ones
    // downloaded) and has the writer run it on the chip in the socket.
    const std::string programmed = Sim("chip writer=1 area=0");
    const std::string data = Sim("chip writer=1 area=2");
    ASSERT_NO_FATAL_FAILURE(Download());
    // A locked chip with other code: only a sequence that erases first can program it.
    Sim("chip writer=1 area=0 offset=0 hex=00112233");
    Sim("chip writer=1 area=2 offset=0 hex=44556677");
    Sim("lock writer=1 value=1");
    Sim("trace-clear");
    Click(main, 226, 177);
    const XWindow smart = WaitForWindow("Smart Programming Setting");
    WaitUntilPainted(smart, "xsession-demo-smart");
    // The dialog's sequence for QZ20M8: Erase, Program, Verify and Lock.
    Click(smart, 505, 327);
    // Its auto-command block (data kind 5) reaches the writer.
    const bool set = WaitForTrace("> [8] 01 05");
    if (!set)
        SaveShot(GrabScreen(), "xsession-demo-no-set-writer");
    ASSERT_TRUE(set) << "Set Writer sent nothing:\n" << Sim("trace last=20");
    // Auto is offered once the writer has taken the sequence.
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    while (!started && std::chrono::steady_clock::now() < deadline) {
        Click(smart, 605, 327);
        started = WaitForTrace("> [8] 0E", std::chrono::seconds(1));
    }
    ASSERT_TRUE(started) << "Auto never reached the writer:\n" << Sim("trace last=20");
    EXPECT_TRUE(WaitForTrace("< [8] 00 0E")) << "Auto did not end well on the chip:\n"
                                             << Sim("trace last=20");
    WaitUntilPainted(smart, "xsession-demo-auto");
    // Erased (the lock is gone), programmed and verified (code and data are the
    // sample's again), then locked as the sequence ends.
    EXPECT_EQ(Sim("chip writer=1 area=0"), programmed);
    EXPECT_EQ(Sim("chip writer=1 area=2"), data);
    EXPECT_NE(Sim("state").find("chip locked=1"), std::string::npos) << Sim("state");
    const auto box =
        WaitFor([&](const XWindow& w) { return w.id != main.id && w.id != smart.id && w.type == "DIALOG"; },
                std::chrono::seconds(2));
    EXPECT_FALSE(box.has_value()) << "Auto raised \"" << (box ? box->title : "") << "\"";
    Click(smart, 605, 383); // Quit
    WaitForWindowGone("Smart Programming Setting");
    ExpectQuillonAlive();
}

// The OTP sample: its chip answers the device check with the bit that says a chip
// is in the socket, so the ticked Check ID lets Blank Check run (without it the
// window says "No IC in writer" and stops).
TEST_F(DemoSampleTest, TheOtpSamplesChipIsFoundBeforeBlankCheck) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow main = MainWindow();
    OpenProgrammingFile(CopySample("QZ12S5.OTP"));
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    ASSERT_NO_FATAL_FAILURE(Download("> [8] 01 05"));
    EXPECT_NE(Sim("state").find("chip id=0x0525"), std::string::npos) << Sim("state");
    Sim("trace-clear");
    Click(main, 89, 69);
    EXPECT_TRUE(WaitForTrace("> [8] 83")) << "Blank Check ran without asking the chip's ID";
    EXPECT_TRUE(WaitForTrace("< [8] 00 0B")) << "Blank Check did not end well on the chip:\n"
                                             << Sim("trace last=20");
    const auto box = BoxOrIdle();
    EXPECT_FALSE(box.has_value()) << "Blank Check raised \"" << (box ? box->title : "") << "\"";
    WaitUntilPainted(main, "xsession-demo-otp-blank-check");
    ExpectQuillonAlive();
}

} // namespace
