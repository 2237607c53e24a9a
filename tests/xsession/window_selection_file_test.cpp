// Select IC and Process of an RFID or the P-Timer chip, from the chip's own window
// or from the main window's Ctrl+I: the window's file is the selection's own, in
// the temporary folder by its full path, as the main window keeps its selection.
// File > Save writes that file and the title names it whole; a same-named file of
// the user's in the program's working folder is never written.
#include "tests/xsession/cases.h"

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XWindow;
using xsession_cases::Contents;

struct SelectionRoad {
    const char* name;
    const char* ic;
    const char* file;    // what the selection names its file
    const char* title;   // the window's title, before its file
    const char* newKeys; // File > New > the window, in the main window's File menu
    bool fromMain;       // the main window's Ctrl+I, else the window's own menu
};
void PrintTo(const SelectionRoad& road, std::ostream* out) {
    *out << road.name;
}

class WindowSelectionFile : public xsession_cases::UserSession,
                            public ::testing::WithParamInterface<SelectionRoad> {
protected:
    // The window's File menu, opened from the keyboard: shown a second time a menu
    // comes without its window type, so it is the window that is neither of the two.
    std::optional<XWindow> OpenFileMenu(const XWindow& window) {
        Focus(window);
        Key("alt+f");
        return WaitFor([&](const XWindow& w) { return w.id != window.id && w.id != MainWindow().id; }, 10s);
    }
};

TEST_P(WindowSelectionFile, SaveWritesTheSelectionsFileNeverTheUsers) {
    const SelectionRoad& road = GetParam();
    fs::create_directories(WorkFolder());
    const fs::path users = WorkFolder() / road.file;
    const std::string usersBytes = "a user's own option file, kept since last year";
    std::ofstream(users, std::ios::binary) << usersBytes;
    const auto usersTime = fs::last_write_time(users);
    ASSERT_NO_FATAL_FAILURE(StartInWorkFolder());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";

    Focus(MainWindow());
    if (road.fromMain) {
        ASSERT_NO_FATAL_FAILURE(ChooseIc(road.ic));
    } else {
        ASSERT_TRUE(OpenMenu("alt+f").has_value()) << "File did not open";
        Key(road.newKeys);
        const XWindow window = WaitForWindow(road.title);
        ASSERT_NE(window.id, 0u);
        WaitUntilPainted(window, std::string("xsession-selection-file-") + road.name);
        ASSERT_TRUE(OpenFileMenu(window).has_value()) << "the window's File did not open";
        Key("Down Down Down Return"); // Select IC and Process, after Open and Open and Download
        const XWindow dialog = WaitForWindow("IC Select");
        ASSERT_NE(dialog.id, 0u);
        ASSERT_NO_FATAL_FAILURE(ChooseIcIn(dialog, road.ic));
    }
    ASSERT_TRUE(WaitForState(std::string("ddf ic=") + road.ic)) << "the selection never reached the writer";
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the selection's download never ended";
    const XWindow window = WaitForWindow(road.title);
    ASSERT_NE(window.id, 0u);

    // File > Save (its place in the menu, below Download and Upload).
    const auto menu = OpenFileMenu(window);
    ASSERT_TRUE(menu.has_value()) << "the window's File did not open";
    WaitUntilPainted(*menu, std::string("xsession-selection-file-menu-") + road.name);
    Click(*menu, 40, 146);
    const fs::path kept = TempFolder() / road.file;
    ASSERT_TRUE(xsession_cases::WaitUntil([&] { return fs::exists(kept) || Contents(users) != usersBytes; }))
        << "Save wrote neither the selection's file nor the user's";
    EXPECT_EQ(Contents(users), usersBytes) << "Save wrote over the user's file";
    EXPECT_EQ(fs::last_write_time(users), usersTime) << "Save wrote over the user's file";
    // Written beside and renamed: once there, the file is whole.
    ASSERT_TRUE(fs::exists(kept)) << "Save did not write the selection's file";
    EXPECT_NE(Contents(kept).find(road.ic), std::string::npos)
        << "the selection's file does not name its chip";

    const std::string title = std::string(road.title) + "  -  " + kept.string();
    EXPECT_TRUE(
        WaitFor([&](const XWindow& w) { return w.id == window.id && w.title.ends_with(title); }).has_value())
        << "the title does not name the saved file by its full path";
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowSelectionFile,
    ::testing::Values(SelectionRoad{"PTimerOwnMenu", "QZ38T6", "QZ38T6.OPN", "for P-Timer",
                                    "Right Down Return", false},
                      SelectionRoad{"PTimerFromMain", "QZ38T6", "QZ38T6.OPN", "for P-Timer", "", true},
                      SelectionRoad{"RfidOwnMenu", "QZ5H1", "QZ5H1.ROP", "for RFID", "Right Return", false},
                      SelectionRoad{"RfidFromMain", "QZ5H1", "QZ5H1.ROP", "for RFID", "", true}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
