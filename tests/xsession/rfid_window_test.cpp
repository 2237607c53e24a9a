// The RFID window of the real launcher on a real X server: opened from the main
// window's File > New > RFID, its own File > Download sends the tag's description
// to the writer, and the writer's texts replace what the message line showed.
#include "tests/support/xsession.h"

#include <chrono>
#include <thread>

namespace {

using xsession::XSession;
using xsession::XWindow;

class RfidWindowSession : public XSession {
protected:
    // The band of the window where the message line sits, below the IC and the
    // option lists' captions, wide enough for a menu bar above the template.
    static QImage MessageBand(const QImage& window) { return window.copy(192, 96, 460, 64); }
};

TEST_F(RfidWindowSession, DownloadTextsReplaceTheMessageLine) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    WaitUntilPainted(MainWindow(), "xsession-rfid-main");
    // The poll has found the writer once its device description request came.
    ASSERT_TRUE(WaitForTrace(" > ")) << Sim("trace");
    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+f").has_value()) << "File did not open";
    Key("Right Return"); // New > RFID
    const XWindow rfid = WaitForWindow("for RFID");
    WaitUntilPainted(rfid, "xsession-rfid-window");
    Focus(rfid);
    const QImage before = Grab(rfid);
    ASSERT_FALSE(before.isNull());

    ASSERT_TRUE(OpenMenu("alt+f").has_value()) << "the RFID window's File did not open";
    Key("Down Down Down Down Return"); // Open, Open and Download, Select IC and Process, Download
    ASSERT_TRUE(WaitForState("ddf ic=QZ5H")) << Sim("state");
    QImage after;
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    do {
        after = Grab(rfid);
        if (!after.isNull() && MessageBand(after) != MessageBand(before))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    SaveShot(after, "xsession-rfid-after-download");
    EXPECT_NE(MessageBand(after), MessageBand(before)) << "the message line kept its text";
    EXPECT_GT(CountColours(MessageBand(after)), 1);
    ExpectQuillonAlive();
}

} // namespace
