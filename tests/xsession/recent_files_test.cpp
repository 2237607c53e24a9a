// The recent-file list as the File menus show it: every change of the list (a file
// opened, a file found missing) is in each menu that shows the list at once, so an
// entry opens the file it names, in the main window and in the P-Timer window.
#include "tests/support/xsession.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

class RecentFilesTest : public XSession {
protected:
    // The File menu of `owner` as it is shown, once painted; closed again.
    QImage FileMenu(const XWindow& owner) {
        const auto menu = OpenFileMenu(owner);
        EXPECT_TRUE(menu.has_value()) << "the File menu never opened";
        if (!menu) {
            return {};
        }
        QImage shown;
        QImage previous;
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        do {
            previous = shown;
            std::this_thread::sleep_for(200ms);
            shown = Grab(*menu);
        } while ((shown.isNull() || CountColours(shown, 9) <= 8 || shown != previous) &&
                 std::chrono::steady_clock::now() < deadline);
        Key("Escape");
        WaitForWindowIdGone(menu->id);
        return shown;
    }

    // Chooses the entry that the File menu of `owner` shows with the underlined key.
    void ChooseFromFileMenu(const XWindow& owner, const std::string& key) {
        ASSERT_TRUE(OpenFileMenu(owner).has_value()) << "the File menu never opened";
        Key(key);
    }

    // The File menu of `owner`, once shown: the window that comes. Shown a second
    // time, a menu comes without its window type.
    std::optional<XWindow> OpenFileMenu(const XWindow& owner) {
        Focus(owner);
        std::set<xsession::WindowId> before;
        for (const XWindow& w : Windows()) {
            before.insert(w.id);
        }
        Key("alt+f");
        return WaitFor([&](const XWindow& w) { return before.count(w.id) == 0; }, 10s);
    }

    void WaitForWindowIdGone(xsession::WindowId id) {
        const auto shown = [&] {
            for (const XWindow& w : Windows()) {
                if (w.id == id) {
                    return true;
                }
            }
            return false;
        };
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        while (shown() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_FALSE(shown()) << "the menu did not close";
    }

    // A copy of the shipped programming file under a name of its own.
    fs::path ProgrammingFile(const std::string& name) {
        const fs::path file = CaseFolder() / name;
        fs::copy_file(sample, file, fs::copy_options::overwrite_existing);
        return file;
    }

    fs::path sample;
};

TEST_F(RecentFilesTest, AFileFoundMissingLeavesTheMainMenuAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    sample = CopySample("QZ20M8.MTP");
    for (const char* name : {"bravo.MTP", "charlie.MTP", "alpha.MTP"}) {
        OpenProgrammingFile(ProgrammingFile(name));
    }
    // alpha, charlie, bravo: the picture of that list with a file of the IC open,
    // taken once the writer is connected, since the connection enables entries too.
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the window never polled the writer";
    const QImage threeFiles = FileMenu(MainWindow());
    ASSERT_FALSE(threeFiles.isNull());
    const fs::path delta = ProgrammingFile("delta.MTP");
    OpenProgrammingFile(delta);
    EXPECT_TRUE(FileMenu(MainWindow()) != threeFiles) << "the menu does not show the file just opened";
    OpenProgrammingFile(CaseFolder() / "alpha.MTP"); // alpha, delta, charlie, bravo

    fs::rename(delta, CaseFolder() / "delta.gone");
    ChooseFromFileMenu(MainWindow(), "2");
    const XWindow missing = WaitForWindow("Error");
    EXPECT_NE(MessageBoxText(missing).find("Failed to find delta.MTP"), std::string::npos);
    Focus(missing);
    Key("Return");
    WaitForWindowGone("Error");

    // The menu shows alpha, charlie, bravo again, and its third entry opens bravo.
    EXPECT_TRUE(FileMenu(MainWindow()) == threeFiles) << "the menu still shows the missing file";
    ChooseFromFileMenu(MainWindow(), "3");
    EXPECT_TRUE(WaitFor([&](const XWindow& w) {
                    return w.id == MainWindow().id && w.title.find("bravo.MTP") != std::string::npos;
                }).has_value());
    ExpectQuillonAlive();
}

TEST_F(RecentFilesTest, AnOptionFileOpenedInThePTimerWindowIsInItsMenu) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const fs::path options = CopySample("QZ38T6.opn");
    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+f").has_value());
    Key("Right Down Return"); // New > P-Timer
    const XWindow window = WaitForWindow("for P-Timer");
    const QImage empty = FileMenu(window);
    ASSERT_FALSE(empty.isNull());

    ChooseFromFileMenu(window, "Down Return"); // Open
    const XWindow chooser = WaitForWindow("Open File");
    Type(options.string());
    Key("Return");
    WaitForWindowGone(chooser.title);
    WaitForWindow("QZ38T6.opn");
    EXPECT_GT(FileMenu(window).height(), empty.height()) << "the menu does not list the file opened";

    // A new file, then the menu's first entry: the option file again.
    ChooseFromFileMenu(window, "Right Down Return"); // New > P-Timer
    ASSERT_TRUE(WaitFor([&](const XWindow& w) {
                    return w.id == window.id && w.title.find("QZ38T6.opn") == std::string::npos;
                }).has_value());
    ChooseFromFileMenu(window, "1");
    EXPECT_TRUE(WaitFor([&](const XWindow& w) {
                    return w.id == window.id && w.title.find("QZ38T6.opn") != std::string::npos;
                }).has_value())
        << "the menu's first entry did not open the option file";
    ExpectQuillonAlive();
}

} // namespace
