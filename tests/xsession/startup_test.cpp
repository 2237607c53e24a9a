// The launcher's main window on a real X server: it appears painted, and so does
// a menu opened from the keyboard. A start that fails says why in front of
// everything and ends the program with a failure status.
#include "tests/support/xsession.h"

#include "cfgcodec/CfgCodec.h"
#include "tests/xsession/cases.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

class StartupTest : public XSession {};

TEST_F(StartupTest, MainWindowAndFileMenuArePainted) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    WaitUntilPainted(MainWindow(), "xsession-main-window");
    Focus(MainWindow());
    const QImage before = GrabScreen();
    const auto menu = OpenMenu("alt+f");
    ASSERT_TRUE(menu.has_value()) << "File did not open";
    WaitUntilPainted(*menu, "xsession-file-menu", before);
    Key("Escape Escape");
    ExpectQuillonAlive();
}

// A driver of another version than the program reads: the error box comes in
// front (the splash, which stays above every window, goes first), says what
// happened, and once answered the program ends with a failure status.
TEST_F(StartupTest, AnOutdatedDriverIsSaidInFrontAndTheStartFails) {
    const char* shared = std::getenv("QUILLON_BIN_DIR");
    ASSERT_NE(shared, nullptr);
    const std::string sharedBin = shared;
    const fs::path bin = CaseFolder() / "bin";
    ASSERT_NO_FATAL_FAILURE(xsession::MakePrivateProgramFolder(sharedBin, bin));
    // The shipped driver, one version older.
    const fs::path driver = bin / "DriverMCU_20241212_1200.DRV";
    const fs::path plain = CaseFolder() / "driver.ini";
    ASSERT_EQ(DecodeCfg(driver, plain), 0);
    std::string text = xsession_cases::Contents(plain);
    const std::size_t at = text.find("VersionCode=7");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 13, "VersionCode=6");
    std::ofstream(plain, std::ios::binary | std::ios::trunc) << text;
    fs::remove(driver); // a link to the shared folder's file
    ASSERT_EQ(EncodeCfg(plain, driver), 0);

    ::setenv("QUILLON_BIN_DIR", bin.c_str(), 1);
    StartQuillon();
    ::setenv("QUILLON_BIN_DIR", sharedBin.c_str(), 1);
    ASSERT_FALSE(HasFatalFailure());
    const XWindow box = WaitForWindow("Error");
    ASSERT_NE(box.id, 0u);
    const pid_t quillon = xsession::WindowProcess(DisplayName(), box.id);
    ASSERT_GT(quillon, 0);
    // In front: no splash shows, and no window of the program is stacked above the box.
    const std::vector<XWindow> shown = Windows();
    const auto it =
        std::find_if(shown.begin(), shown.end(), [&](const XWindow& w) { return w.id == box.id; });
    ASSERT_NE(it, shown.end());
    for (auto above = std::next(it); above != shown.end(); ++above) {
        EXPECT_NE(above->pid, quillon) << "\"" << above->title << "\" (" << above->type << ") covers the box";
    }
    for (const XWindow& w : shown) {
        EXPECT_NE(w.type, "SPLASH") << "the splash still shows beside the box";
    }
    EXPECT_NE(MessageBoxText(box).find("ERR43:Driver is outdated!"), std::string::npos);

    Focus(box);
    Key("Return");
    const std::optional<int> status = xsession::WaitForExit(quillon, 60s);
    ASSERT_TRUE(status.has_value()) << "quillon did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << "wait status " << *status << "\n"
                                                                 << QuillonLog();
}

} // namespace
