// The program's start: Config.ini, the main window and the one-console rule,
// in this process with recorded message boxes; and the program itself refusing
// to open a second console.
#include "fakes.h"
#include "peer_process.h"

#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/winmsg.h"
#include "sollum/gui/SollumStart.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sollum::test {
namespace {

// One recorded message box; the defaulted == lets a whole vector of them be compared in a single
// EXPECT_EQ.
struct Box {
    std::string text;
    std::string caption;
    bool operator==(const Box&) const = default;
};

class StartTest : public ::testing::Test {
protected:
    StartTest() {
        // Each box CheckStart would show is recorded instead and answered with IDOK, so no case
        // waits on a click.
        platform::SetMessageBoxHandler(
            [this](HWND, const std::string& text, const std::string& caption, UINT) {
                boxes.push_back({text, caption});
                return IDOK;
            });
    }
    // An empty handler goes back in, so a later test never writes into this destroyed fixture's
    // vector.
    ~StartTest() override { platform::SetMessageBoxHandler({}); }

    // Every call rewrites the same Config.ini under the cache folder that test_main makes private,
    // so each case replaces the last one's file.
    std::filesystem::path Folder(const std::string& config) {
        const auto dir = std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "program";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "Config.ini") << config;
        return dir;
    }

    std::vector<Box> boxes;
};

TEST_F(StartTest, RefusalsAndTheirMessages) {
    // The window CheckStart has to find, with the title that the good SW_NAME values name.
    HWND main = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, "Quillon");
    const struct {
        const char* config;
        std::optional<Box> box;
        bool starts;
    } cases[] = {
        {"[BasicSetting]\nSW_NAME=\n", Box{"Config.ini Error!", "Error"}, false},
        {"[Other]\nSW_NAME=Quillon\n", Box{"Config.ini Error!", "Error"}, false},
        {"[BasicSetting]\nSW_NAME=Nowhere\n", Box{"Find no Nowhere !", "Sollum"}, false},
        {"[BasicSetting]\nSW_NAME=Quillon\n", std::nullopt, true},
        {"[BasicSetting]\nSW_NAME=QUILLON\n", std::nullopt, true},
    };
    for (const auto& c : cases) {
        // Emptied per case, so each case sees only its own box.
        boxes.clear();
        const StartCheck check = CheckStart(Folder(c.config));
        // An empty SW_NAME, or one outside [BasicSetting], gives the Config.ini error; an unknown
        // name gives "Find no"; a name in another case still starts.
        EXPECT_EQ(check.info.has_value(), c.starts) << c.config;
        if (c.starts) {
            EXPECT_EQ(check.info->mainWindow, main) << c.config;
        }
        EXPECT_EQ(boxes, c.box ? std::vector<Box>{*c.box} : std::vector<Box>{}) << c.config;
    }
    DestroyWindow(main);
}

TEST_F(StartTest, MessagesFollowTheMainWindowsLanguage) {
    // The language setting switches both messages to Polish; it is removed afterwards so later
    // tests see the default text.
    ASSERT_TRUE(platform::registry::SetString("Tessaro\\Lang", "language", "Polski.lang"));
    CheckStart(Folder("[BasicSetting]\nSW_NAME=Nowhere\n"));
    CheckStart(Folder("[BasicSetting]\nSW_NAME=\n"));
    EXPECT_EQ(boxes,
              (std::vector<Box>{{"Nie znaleziono Nowhere !", "Sollum"}, {"Błąd pliku Config.ini!", "Błąd"}}));
    platform::registry::DeleteValue("Tessaro\\Lang", "language");
}

TEST_F(StartTest, SecondConsoleEndsAtOnce) {
    // A window with this title counts as an open console, so CheckStart refuses without any box.
    HWND console =
        CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, {}, "Quillon - Wendle");
    const StartCheck check = CheckStart(Folder("[BasicSetting]\nSW_NAME=Quillon\n"));
    EXPECT_FALSE(check.info);
    EXPECT_EQ(check.refusal, StartRefusal::AlreadyOpen);
    EXPECT_TRUE(boxes.empty());

    // The program itself, with the shipped Config.ini beside it.
    PeerProcess program;
    // While that console window exists, the real program exits with status 1.
    program.Start(SOLLUM_PROGRAM, {}, false);
    EXPECT_EQ(program.Wait(), 1);
    DestroyWindow(console);
}

} // namespace
} // namespace sollum::test
