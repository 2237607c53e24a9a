// The P-Timer window's option table on a real X server: with its scroll bar at the
// end, the table's last row (TMR1B) is the bottom row on screen, so a user who
// changes the bottom row changes TMR1B; after File > New the table shows its
// first row (OSC) at the top again. What was changed is read from the saved file.
#include "tests/xsession/cases.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XWindow;

class PTimerOptionRows : public xsession_cases::PrivateFolderSession {
protected:
    // Places in the window (the layout file's): the vertical bar's track near its
    // end, and the drop-down lists of the table's top and bottom rows on screen.
    static constexpr int kBarX = 830;
    static constexpr int kBarTrackY = 353;
    static constexpr int kListX = 134;
    static constexpr int kTopRowY = 74;
    static constexpr int kBottomRowY = 374;
    static constexpr std::size_t kOptionBytes = 16;

    // The option bytes of the saved file (its last record's data, before the
    // record's checksum byte), once they differ from `old`; empty when they never do.
    std::vector<unsigned char> SavedOptions(const fs::path& file,
                                            const std::vector<unsigned char>& old = {}) {
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        do {
            const std::string bytes = xsession_cases::Contents(file);
            if (bytes.size() > kOptionBytes) {
                std::vector<unsigned char> options(bytes.end() - 1 - kOptionBytes, bytes.end() - 1);
                if (options != old)
                    return options;
            }
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << "no new option bytes in " << file;
        return {};
    }

    // The window's File menu, opened from the keyboard. Shown a second time, a menu
    // comes without its window type: it is the one window besides the two others.
    std::optional<XWindow> OpenFileMenu(const XWindow& window) {
        Focus(window);
        Key("alt+f");
        return WaitFor([&](const XWindow& w) { return w.id != window.id && w.id != MainWindow().id; }, 10s);
    }

    // The user picks the second choice of the list at (kListX, y), then File > Save,
    // which asks a new file's name: `file` is typed into the chooser.
    void PickSecondChoiceAndSave(const XWindow& window, int y, const fs::path& file) {
        Click(window, kListX, y);
        Key("Down Return");
        const auto menu = OpenFileMenu(window);
        ASSERT_TRUE(menu.has_value()) << "the File menu did not open";
        WaitUntilPainted(*menu, "xsession-ptimer-file-menu");
        Click(*menu, 40, 146); // Save
        const XWindow chooser = WaitForWindow("Save File");
        Focus(chooser);
        Key("ctrl+a");
        Type(file.string());
        Key("Return");
        WaitForWindowGone("Save File");
    }

    static std::vector<unsigned char> OnlyByte(std::size_t at, unsigned char value) {
        std::vector<unsigned char> bytes(kOptionBytes, 0);
        bytes[at] = value;
        return bytes;
    }
};

TEST_F(PTimerOptionRows, TheLastRowCanBeShownAndANewFileShowsTheFirst) {
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+f").has_value());
    Key("Right Down Return"); // New > P-Timer
    const XWindow ptimer = WaitForWindow("for P-Timer");
    WaitUntilPainted(ptimer, "xsession-ptimer-top");

    for (int click = 0; click < 3; ++click)
        Click(ptimer, kBarX, kBarTrackY); // a page down each, up to the bar's end
    WaitUntilPainted(ptimer, "xsession-ptimer-end");
    // TMR1B: the count at option byte 15 (its low nibble).
    PickSecondChoiceAndSave(ptimer, kBottomRowY, CaseFolder() / "end.OPN");
    const std::vector<unsigned char> atTheEnd = SavedOptions(CaseFolder() / "end.OPN");
    EXPECT_EQ(atTheEnd, OnlyByte(15, 0x01)) << "the bottom row at the end is not TMR1B";

    ASSERT_TRUE(OpenFileMenu(ptimer).has_value()) << "the File menu did not open again";
    Key("Right Down Return"); // New > P-Timer: every row back to its first choice
    WaitUntilPainted(ptimer, "xsession-ptimer-new");
    // OSC: "Internal RC OSC" is bit 3 of option byte 0.
    PickSecondChoiceAndSave(ptimer, kTopRowY, CaseFolder() / "top.OPN");
    EXPECT_EQ(SavedOptions(CaseFolder() / "top.OPN"), OnlyByte(0, 0x08))
        << "the top row after File > New is not OSC";
    ExpectQuillonAlive();
}

} // namespace
