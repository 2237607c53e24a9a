// The RFID window of the real launcher on a real X server: opened from the main
// window's File > New > RFID, its own File > Download sends the tag's description
// to the writer, and the writer's texts replace what the message line showed,
// with a failing address told as the IC's memory.
#include "tests/support/xsession.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using xsession::XSession;
using xsession::XWindow;

class RfidWindowSession : public XSession {
protected:
    // The band of the window where the message line sits, below the IC and the
    // option lists' captions, wide enough for a menu bar above the template.
    static QImage MessageBand(const QImage& window) { return window.copy(192, 96, 460, 64); }
    // Where the Blank Check button and the message line show (the layout file's
    // places below the menu bar).
    struct Place {
        int x, y;
    };
    static constexpr Place kBlankCheck{262, 393};
    static constexpr Place kProgram{368, 393};
    static constexpr Place kMessageLine{300, 134};

    // The main window's File > New > RFID, then the RFID window's own File menu and
    // `keys` in it.
    XWindow RunFromRfidFileMenu(const std::string& keys) {
        Focus(MainWindow());
        EXPECT_TRUE(OpenMenu("alt+f").has_value()) << "File did not open";
        Key("Right Return"); // New > RFID
        const XWindow rfid = WaitForWindow("for RFID");
        Focus(rfid);
        EXPECT_TRUE(OpenMenu("alt+f").has_value()) << "the RFID window's File did not open";
        Key(keys);
        return rfid;
    }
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

// A writer error with the failing address (Blank Check of a chip that is not
// blank) reads in the message line as the main window lists it: the text and
// where in the IC's memory it failed, never the raw markers the writer's text
// carries.
TEST_F(RfidWindowSession, AWritersAddressReadsAsTheICsMemory) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace(" > ")) << Sim("trace");
    // Open, Open and Download, Select IC and Process, Download
    const XWindow rfid = RunFromRfidFileMenu("Down Down Down Down Return");
    ASSERT_TRUE(WaitForState("ddf ic=QZ5H")) << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";

    Sim("chip writer=1 area=0 offset=0 hex=00"); // a chip that is not blank
    Sim("trace-clear");
    Click(rfid, kBlankCheck.x, kBlankCheck.y);
    ASSERT_TRUE(WaitForTrace("< [8] 21 ")) << "Blank Check never reported the failing address:\n"
                                           << Sim("trace last=20");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Blank Check never ended";
    Click(rfid, kMessageLine.x, kMessageLine.y);
    const std::string line = Copy("ctrl+a ctrl+c");
    EXPECT_EQ(line.find("@@@"), std::string::npos) << line;
    EXPECT_EQ(line, "Chip is not Blank (Data:Address->0H)");
    ExpectQuillonAlive();
}

// The RFID window's download is a whole download of its own: it ends sealed, so the
// window's Program after it reaches the chip, which then holds the writer's image.
TEST_F(RfidWindowSession, ProgramAfterTheWindowsDownloadWritesTheChip) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace(" > ")) << Sim("trace");
    const XWindow rfid = RunFromRfidFileMenu("Down Down Down Down Return"); // Download
    ASSERT_TRUE(WaitForState("ddf ic=QZ5H")) << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    Sim("trace-clear");
    Click(rfid, kProgram.x, kProgram.y);
    ASSERT_TRUE(WaitForTrace("> [8] 05 ")) << "Program never reached the writer:\n" << Sim("trace last=20");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Program never ended";
    // The tag has no code: its description places its data image at the image's start.
    const std::string chip = Sim("chip writer=1 area=2 offset=0 length=16");
    EXPECT_EQ(chip, Sim("store writer=1 kind=0 offset=0 length=16"));
    EXPECT_NE(chip.find_first_not_of("F \n"), std::string::npos) << "the chip stayed blank";
    ExpectQuillonAlive();
}

// The RFID window's Open offers the files the window opens: an option file of
// the folder is listed (its name completes as it is typed), as is any other file
// under the chooser's last filter.
TEST_F(RfidWindowSession, OpenListsTheOptionFiles) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const std::filesystem::path folder = CaseFolder() / "tags";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "tag.rop") << "x";
    const XWindow rfid = RunFromRfidFileMenu("Down Return"); // Open
    const XWindow chooser = WaitForWindow("Open File");
    Focus(chooser);
    Type((folder / "t").string());
    // The chooser completes the names it lists, in a popup of its own.
    const auto completion = WaitFor(
        [&](const XWindow& w) {
            return w.id != chooser.id && w.id != rfid.id && w.id != MainWindow().id && w.pid == chooser.pid;
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(completion.has_value()) << "the chooser does not list the option file";
    // The popup may show before it lists its names, and a key then moves nothing: the
    // key is pressed again until the field takes the listed name.
    std::string field;
    for (int press = 0; press < 10 && field != "tag.rop"; ++press) {
        Key("Down");
        field = std::filesystem::path(Copy("ctrl+a ctrl+c")).filename().string();
    }
    EXPECT_EQ(field, "tag.rop");
    ExpectQuillonAlive();
}

} // namespace
