// The rules the window cases' session goes by: keys wait for the dialog that
// blocks the window with the keyboard, and a run goes on once the window polls
// the writer again.
#include "tests/support/xsession.h"

#include <string>
#include <vector>

namespace {

using xsession::XSession;
using xsession::XWindow;

// Three programs' windows in stacking order, bottom first.
const XWindow kMain{1, "Quillon", "DIALOG", 0, 0, 980, 831, 100, true};
// Of these windows only kConsole has 200 as its eighth value, where the others have 100; the rows
// treat it as another program's window.
const XWindow kConsole{2, "Console - Wendle", "DIALOG", 0, 0, 600, 400, 200, false};
const XWindow kChooser{3, "Open File", "DIALOG", 0, 0, 600, 400, 100, true};
// A POPUP_MENU with the last flag false, so the row that stacks it above kMain expects no blocker.
const XWindow kMenu{4, "", "POPUP_MENU", 0, 0, 100, 200, 100, false};
// It shares kChooser's title but has its own id, and the rows compare blockers by id, so a nested
// dialog with the same title is still told apart.
const XWindow kWarning{5, "Open File", "DIALOG", 0, 0, 300, 100, 100, true};

TEST(SessionRules, TheTopmostModalWindowOfTheProgramAboveBlocks) {
    struct Row {
        const char* name;
        std::vector<XWindow> shown;
        unsigned long window;
        unsigned long blocker; // 0: none
    };
    const Row rows[] = {
        {"a dialog just shown blocks the window below", {kMain, kChooser}, kMain.id, kChooser.id},
        {"the dialog itself takes keys", {kMain, kChooser}, kChooser.id, 0},
        {"the newest of nested dialogs blocks", {kMain, kChooser, kWarning}, kMain.id, kWarning.id},
        {"a nested dialog blocks the one below it", {kMain, kChooser, kWarning}, kChooser.id, kWarning.id},
        {"another program's dialog does not block", {kConsole, kChooser}, kConsole.id, 0},
        {"a dialog below does not block", {kChooser, kMain}, kMain.id, 0},
        {"a menu does not block", {kMain, kMenu}, kMain.id, 0},
        {"a window not shown", {kChooser}, kMain.id, 0},
    };
    for (const Row& row : rows) {
        // An empty result maps to 0, the rows' value for none; in the last row kMain is not in the
        // list, so nothing blocks it.
        const auto blocker = xsession::BlockingDialog(row.shown, row.window);
        EXPECT_EQ(blocker ? blocker->id : 0, row.blocker) << row.name;
    }
}

TEST(SessionRules, TwoStatusRequestsInARowAreThePoll) {
    // The CMD frame 00 03 is the status request; the checksum and download frames set what may
    // come before or after it.
    constexpr const char* kStatus = "#1 w1 h1 CMD ok > [8] 00 03 00 00 00 00 00 00\n"
                                    "#2 w1 h1 ACK ok < [8] 00 00 00 00 00 00 00 00\n";
    constexpr const char* kChecksum = "#1 w1 h1 CMD ok > [8] 00 02 00 00 00 00 00 00\n"
                                      "#2 w1 h1 ACK ok < [8] 41 80 80 00 00 00 00 00\n";
    constexpr const char* kDownload =
        "#1 w1 h1 CMD ok > [8] 01 06 10 00 00 00 00 00\n"
        "#2 w1 h1 WRITE ok > [16] 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    // Pointers to characters cannot be joined with +, so the frames become strings that the rows
    // join into traces.
    const std::string status = kStatus, checksum = kChecksum, download = kDownload;
    struct Row {
        const char* name;
        std::string trace;
        bool polling;
    };
    // Only a trace that ends in two status requests counts: status + status gives true and status
    // alone gives false, and download + download gives false although its WRITE data begins 00 03.
    const Row rows[] = {
        {"nothing yet", "", false},
        {"one request may be the download's", status, false},
        {"the download's last request", checksum + status, false},
        {"a download goes on after its request", checksum + status + download, false},
        {"data that reads like a request", download + download, false},
        {"the poll after the download", checksum + status + status, true},
        {"the poll", status + status + status, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(xsession::EndsWithPolling(row.trace), row.polling) << row.name;
    }
}

class KeyboardTest : public XSession {};

TEST_F(KeyboardTest, KeysReachTheDialogThatBlocksTheFocusedWindow) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    Focus(MainWindow());
    Key("ctrl+o");
    const XWindow chooser = WaitForWindow("Open");
    // The keyboard given to the main window, which the chooser blocks, goes on
    // to the chooser.
    Focus(MainWindow());
    Key("Escape");
    // The chooser going away shows the Escape reached it through the blocked main window.
    WaitForWindowGone(chooser.title);
    ExpectQuillonAlive();
}

} // namespace
