// The engineering switches a user chose for QZ20M8 in an earlier run (S/W Mode Debug,
// IC detection closed, power-on reset disabled, the IC protection area written),
// kept in the user's registry beside it: a new start and File > Open of a QZ20M8
// file bring them back, as selecting the IC does. The registry keeps them and the
// switches dialog shows them; with the writer then unplugged, OK in that dialog with
// nothing changed keeps the protection as chosen.
#include "tests/xsession/cases.h"

#include <QImage>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using xsession::XWindow;
using xsession_cases::kIcSwitchChoices;
using xsession_cases::kSwitchesTitle;
using xsession_cases::RegistryText;

using xsession_cases::kConverterTitle;

class IcSwitchesOpen : public xsession_cases::PrivateFolderSession {
protected:
    std::filesystem::path ConfigHome() const { return CaseFolder() / "config"; }
    void ExpectKept(const char* when) {
        const auto parameter = [&](const char* key) {
            return RegistryText(ConfigHome(), "Tessaro\\Parameter", key);
        };
        EXPECT_EQ(parameter("LastIC"), "QZ20M8") << when;
        EXPECT_EQ(parameter("SWMode"), "1") << when;
        EXPECT_EQ(parameter("DetectIC"), "1") << when;
        EXPECT_EQ(parameter("PowerOnReset"), "0") << when;
        EXPECT_EQ(parameter("ICProtection"), "1") << when;
    }

    // File > Open of `file`, typed into the chooser; returns once the main window's
    // title names it. Debug mode makes the converter show the description it takes,
    // a box a page, each answered as a user does.
    void OpenInDebugMode(const std::filesystem::path& file) {
        ASSERT_NE(TypeIntoOpenChooser(file).id, 0u);
        std::vector<xclient::WindowId> answered;
        const auto opened = WaitFor([&](const XWindow& w) {
            if (w.title == kConverterTitle &&
                std::find(answered.begin(), answered.end(), w.id) == answered.end()) {
                answered.push_back(w.id);
                Focus(w);
                Key("Return");
                return false;
            }
            return w.id == MainWindow().id && w.title.find(file.filename().string()) != std::string::npos;
        });
        ASSERT_TRUE(opened.has_value()) << "the file never opened";
    }
};

TEST_F(IcSwitchesOpen, AnOpenedFileOfTheIcBringsBackItsSwitches) {
    xsession_cases::WriteRegistry(ConfigHome(), "[Tessaro\\Parameter]\nLastIC=QZ20M8\nSWMode=1\nDetectIC=1\n"
                                                "PowerOnReset=0\nICProtection=1\n");
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    ASSERT_NO_FATAL_FAILURE(OpenInDebugMode(CopySample("QZ20M8.MTP")));
    ExpectKept("after the open");

    const XWindow switches = PressForWindow("ctrl+alt+shift+t", kSwitchesTitle);
    ASSERT_NE(switches.id, 0u);
    WaitUntilPainted(switches, "xsession-switches-after-open");
    const QImage shown = Grab(switches);
    for (const auto& c : kIcSwitchChoices)
        EXPECT_TRUE(xsession_cases::RadioDotted(shown, c.dotX, c.dotY)) << c.name << " was forgotten";
    Focus(switches);
    Key("Escape");
    WaitForWindowGone(kSwitchesTitle);

    // Unplugged, the writer cannot change the protection: the dialog says so, and
    // its OK keeps what the user chose.
    Sim("unplug writer=1");
    ASSERT_TRUE(xsession_cases::WaitUntil([&] {
        const std::vector<std::string> lines = MessageLines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("Unable to connect to writer");
        });
    })) << "the window never saw the writer gone";
    const XWindow unplugged = PressForWindow("ctrl+alt+shift+t", kSwitchesTitle);
    ASSERT_NE(unplugged.id, 0u);
    Focus(unplugged);
    Key("Return"); // OK
    WaitForWindowGone(kSwitchesTitle);
    ExpectKept("after OK with the writer unplugged");
    ExpectQuillonAlive();
}

} // namespace
