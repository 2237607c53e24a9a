// File > Select IC and Process from the RFID and the P-Timer windows, an IC of the
// main window chosen: the main window takes the IC as its own Select IC and Process
// does. Its file is the empty file saved in the temporary folder, by its full path;
// a same-named file in the program's working folder is never asked about, saved
// over or sent to the writer.
#include "tests/xsession/cases.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using xsession::XWindow;
using xsession_cases::Contents;
using xsession_cases::kPackageTitle;

struct WindowRoad {
    const char* name;
    const char* newKeys; // File > New > the window
    const char* title;   // part of the window's title
};
void PrintTo(const WindowRoad& road, std::ostream* out) {
    *out << road.name;
}

class OtherWindowIcSelect : public xsession_cases::UserSession,
                            public ::testing::WithParamInterface<WindowRoad> {};

TEST_P(OtherWindowIcSelect, TheMainWindowsFileIsTheSelectionsOwn) {
    const WindowRoad& road = GetParam();
    fs::create_directories(WorkFolder());
    const fs::path decoy = WorkFolder() / "QZ12S5.OTP";
    fs::copy_file(CopySample("QZ12S5.OTP"), decoy);
    const std::string decoyBytes = Contents(decoy);
    ASSERT_FALSE(decoyBytes.empty());
    const auto decoyTime = fs::last_write_time(decoy);
    ASSERT_NO_FATAL_FAILURE(StartInWorkFolder());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";

    Focus(MainWindow());
    ASSERT_TRUE(OpenMenu("alt+f").has_value()) << "File did not open";
    Key(road.newKeys);
    const XWindow other = WaitForWindow(road.title);
    ASSERT_NE(other.id, 0u);
    WaitUntilPainted(other, std::string("xsession-ic-select-from-") + road.name);
    // Its own File > Select IC and Process (after Open and Open and Download).
    Focus(other);
    ASSERT_TRUE(OpenMenu("alt+f").has_value()) << "the window's File did not open";
    Key("Down Down Down Return");
    const XWindow dialog = WaitForWindow("IC Select");
    ASSERT_NE(dialog.id, 0u);
    ASSERT_NO_FATAL_FAILURE(ChooseIcIn(dialog, "QZ12S5"));

    const XWindow package = WaitForWindow(kPackageTitle);
    ASSERT_NE(package.id, 0u);
    Focus(package);
    Key("Return");
    ASSERT_TRUE(WaitForState("ddf ic=QZ12S5")) << "the selection never reached the writer: " << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the selection's download never ended";

    // The main window is back, titled with the selection's file (the title is set
    // once, as the selection's download ends): the file kept in the temporary
    // folder, by its full path.
    const fs::path kept = TempFolder() / "QZ12S5.OTP";
    const auto main = WaitFor([&](const XWindow& w) {
        return w.title.find(kept.filename().string()) != std::string::npos &&
               w.title.find(road.title) == std::string::npos;
    });
    ASSERT_TRUE(main.has_value()) << "the main window never named the selection's file";
    ASSERT_EQ(main->title, "Quillon  -  " + kept.string());
    ASSERT_TRUE(fs::exists(kept));
    WaitUntilPainted(*main, std::string("xsession-ic-select-back-from-") + road.name);

    // The window is active again and takes a command: nothing asked about the decoy.
    Focus(*main);
    const XWindow next = PressForWindow("ctrl+i", "IC Select");
    ASSERT_NE(next.id, 0u) << "the window took no command";
    EXPECT_FALSE(Shown("Reload")) << "the window asks about a file the user never opened";
    Focus(next);
    Key("Escape");
    WaitForWindowGone("IC Select");
    // Save goes to the selection's own file at once: the file is written anew, and no
    // chooser asks where to save.
    std::error_code ec;
    const auto keptTime = fs::last_write_time(kept, ec);
    Focus(*main);
    Key("ctrl+s");
    EXPECT_TRUE(xsession_cases::WaitUntil([&] {
        return fs::last_write_time(kept, ec) != keptTime || Shown("Save File");
    })) << "Save neither wrote the selection's file nor asked where to save";
    EXPECT_NE(fs::last_write_time(kept, ec), keptTime) << "Save did not write the selection's file";
    EXPECT_FALSE(Shown("Save File")) << "Save asks where to save the selection's file";

    EXPECT_EQ(Contents(decoy), decoyBytes) << "the decoy was written";
    EXPECT_EQ(fs::last_write_time(decoy), decoyTime) << "the decoy was written";
    // The writer holds the selected IC's empty code, never the decoy's.
    const std::string code = Sim("store writer=1 kind=0 offset=0 length=64");
    ASSERT_NE(code.find("00"), std::string::npos) << "the writer holds no code: " << code;
    EXPECT_EQ(code.find_first_not_of("0 \n"), std::string::npos) << code;
    EXPECT_FALSE(Shown("Reload"));
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(Windows, OtherWindowIcSelect,
                         ::testing::Values(WindowRoad{"Rfid", "Right Return", "for RFID"},
                                           WindowRoad{"PTimer", "Right Down Return", "for P-Timer"}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
