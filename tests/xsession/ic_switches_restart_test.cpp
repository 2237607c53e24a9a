// The engineering switches chosen for an IC (S/W Mode Debug, IC detection closed,
// power-on reset between smart operations disabled, the IC protection area written)
// are kept beside it: after File > Exit and a new start, selecting the same IC
// brings them back. The user's registry holds them, the switches dialog shows
// them, debug mode shows the description the converter builds and lists each area
// the download sends, and what the selection downloads carries them: the description's protection bit and the
// auto-command block's power-on reset, read from the writer.
#include "tests/xsession/cases.h"

#include "sim/common/Keys.h"
#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"

#include <sys/wait.h>

#include <QImage>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace {

using xsession::XWindow;
using xsession_cases::kPackageTitle;
using xsession_cases::kSwitchesTitle;
using xsession_cases::RegistryText;

using xsession_cases::kConverterTitle;
// The converter shows its description a page at a time: a box after field 40,
// one after field 80 and one with the rest.
constexpr int kDescriptionPages = 3;
constexpr std::size_t kFunMap1 = lathom::layout::DdfFixedOffset(lathom::layout::DdfField("FunMap1"));

class IcSwitchesRestart : public xsession_cases::PrivateFolderSession {
protected:
    static constexpr const auto& kChosen = xsession_cases::kIcSwitchChoices;
    using Choice = xsession_cases::SwitchChoice;

    std::filesystem::path ConfigHome() const { return CaseFolder() / "config"; }
    std::optional<std::string> Parameter(const std::string& key) const {
        return RegistryText(ConfigHome(), "Tessaro\\Parameter", key);
    }
    void ExpectKeptInRegistry(const char* when) {
        EXPECT_EQ(Parameter("LastIC"), "QZ33B4") << when;
        EXPECT_EQ(Parameter("SWMode"), "1") << when;
        EXPECT_EQ(Parameter("DetectIC"), "1") << when;
        EXPECT_EQ(Parameter("PowerOnReset"), "0") << when;
        EXPECT_EQ(Parameter("ICProtection"), "1") << when;
    }

    static bool Dotted(const QImage& picture, int x, int y) {
        return xsession_cases::RadioDotted(picture, x, y);
    }

    // One byte of a data kind the writer holds; none when it holds no such byte.
    std::optional<BYTE> Stored(BYTE kind, std::size_t offset) {
        std::string hex;
        for (const char c : Sim("store writer=1 kind=" + std::to_string(kind) +
                                " offset=" + std::to_string(offset) + " length=1")) {
            if (std::isxdigit(static_cast<unsigned char>(c)))
                hex += c;
        }
        const auto bytes = sim::common::FromHex(hex);
        if (!bytes || bytes->size() != 1)
            return std::nullopt;
        return bytes->front();
    }
    // The description's protection bit and the auto command's power-on reset, as the
    // writer holds them.
    void ExpectWriterHolds(bool protection, bool powerOnReset, const char* when) {
        const auto funMap1 = Stored(writer::DATA_TYPE_DEVICE_DESCRIPTION, kFunMap1);
        ASSERT_TRUE(funMap1.has_value()) << "the writer holds no description " << when;
        EXPECT_EQ((*funMap1 & lathom::layout::kFunMap1WriteIcProtection) != 0, protection)
            << "FunMap1 " << int(*funMap1) << " " << when;
        const auto config = Stored(writer::DATA_TYPE_AUTO_COMMAND, writer::autocmd::kConfig);
        ASSERT_TRUE(config.has_value()) << "the writer holds no auto command " << when;
        EXPECT_EQ((*config & writer::AUTO_CFG_POWER_ON_RESET) != 0, powerOnReset)
            << "auto-command configuration " << int(*config) << " " << when;
    }

    // The description debug mode shows, a box per page, each answered with Return
    // as a user does: every page is a box of its own, so the box that follows an
    // answered one is told apart by its window. `otherwise` names the window that
    // comes next when no description is shown (none: nothing comes). Its pages'
    // texts, read from each box.
    void ReadDescription(const char* when, const char* otherwise, std::vector<std::string>& pages) {
        pages.clear();
        xclient::WindowId answered = 0;
        for (int page = 1; page <= kDescriptionPages; ++page) {
            const auto box = WaitFor([&](const XWindow& w) {
                return (w.title == kConverterTitle && w.id != answered) ||
                       (otherwise != nullptr && w.title.find(otherwise) != std::string::npos);
            });
            ASSERT_TRUE(box.has_value())
                << "page " << page << " of the converter's description never came " << when;
            ASSERT_EQ(box->title, kConverterTitle)
                << "\"" << box->title << "\" came instead of page " << page << " of the description " << when;
            pages.push_back(MessageBoxText(*box));
            Focus(*box);
            Key("Return");
            answered = box->id;
        }
        EXPECT_TRUE(pages[0].starts_with("==== DDF ====")) << when << ":\n" << pages[0];
        for (std::size_t i = 1; i < pages.size(); ++i)
            EXPECT_TRUE(pages[i].starts_with("==== DDF (continue) ====")) << when << ":\n" << pages[i];
    }

    // A byte field of a description page ("FunMap1(1):4 "), as the page shows it.
    static std::optional<unsigned> ShownField(const std::string& page, const std::string& field) {
        const std::string head = "\n" + field + "(1):";
        const std::size_t at = page.find(head);
        if (at == std::string::npos)
            return std::nullopt;
        return static_cast<unsigned>(std::stoul(page.substr(at + head.size(), 2), nullptr, 16));
    }

    // File > Select IC and Process for QZ33B4 with the package's default; returns once
    // the download has ended. An IC kept from an earlier run is the dialog's recent IC,
    // chosen as it opens, and its debug mode makes the converter show the description
    // as it takes the IC and again as it builds the download.
    void SelectQz33b4(bool kept) {
        if (kept) {
            const XWindow dialog = PressForWindow("ctrl+i", "IC Select");
            ASSERT_NE(dialog.id, 0u);
            Focus(dialog);
            Key("Return"); // OK, with the recent IC
            WaitForWindowGone("IC Select");
            std::vector<std::string> pages;
            ASSERT_NO_FATAL_FAILURE(ReadDescription("as the IC is taken", kPackageTitle, pages));
        } else {
            ChooseIc("QZ33B4");
        }
        const XWindow package = WaitForWindow(kPackageTitle);
        ASSERT_NE(package.id, 0u) << "the package question never came";
        Focus(package);
        Key("Return");
        if (kept) {
            std::vector<std::string> pages;
            ASSERT_NO_FATAL_FAILURE(ReadDescription("as the download is built", nullptr, pages));
            const std::optional<unsigned> funMap1 = ShownField(pages.front(), "FunMap1");
            ASSERT_TRUE(funMap1.has_value()) << pages.front();
            EXPECT_NE(*funMap1 & lathom::layout::kFunMap1WriteIcProtection, 0u)
                << "the description the converter built does not write the protection area";
        }
        ASSERT_TRUE(WaitForState("ddf ic=QZ33B4"))
            << "the selection never reached the writer: " << Sim("state");
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the selection's download never ended";
        EXPECT_FALSE(Shown(kConverterTitle)) << "the converter shows more than its description";
    }
};

TEST_F(IcSwitchesRestart, TheSwitchesChosenForAnIcComeBackWithIt) {
    // The selection saves the IC's empty file in the system's temporary folder: the case's own.
    const std::vector<std::string> env{"TMPDIR=" + CaseFolder().string()};
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder({.env = env}));
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    ASSERT_NO_FATAL_FAILURE(SelectQz33b4(false));
    ASSERT_NO_FATAL_FAILURE(ExpectWriterHolds(false, true, "with the IC's own switches"));

    const XWindow switches = PressForWindow("ctrl+alt+shift+t", kSwitchesTitle);
    ASSERT_NE(switches.id, 0u);
    WaitUntilPainted(switches, "xsession-switches-defaults");
    const QImage defaults = Grab(switches);
    for (const Choice& c : kChosen) {
        ASSERT_FALSE(Dotted(defaults, c.dotX, c.dotY)) << c.name << " is not a default";
        Click(switches, c.clickX, c.clickY);
    }
    const QImage chosen = Grab(switches);
    SaveShot(chosen, "xsession-switches-chosen");
    for (const Choice& c : kChosen) {
        ASSERT_TRUE(Dotted(chosen, c.dotX, c.dotY)) << c.name << " was not chosen";
    }
    Focus(switches);
    Key("Return"); // OK
    WaitForWindowGone(kSwitchesTitle);
    // The protection goes to the writer at once, by a download, which first warns
    // that an empty image was not made by the development environment.
    const XWindow warning = WaitForWindow("Warning");
    ASSERT_NE(warning.id, 0u) << "the protection was not downloaded";
    Focus(warning);
    Key("Return");
    const XWindow package = WaitForWindow(kPackageTitle);
    ASSERT_NE(package.id, 0u);
    Focus(package);
    Key("Return");
    // Debug mode is on already: the converter shows the description it builds.
    std::vector<std::string> pages;
    ASSERT_NO_FATAL_FAILURE(ReadDescription("in the download after OK", nullptr, pages));
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    ExpectKeptInRegistry("after OK");
    ASSERT_NO_FATAL_FAILURE(ExpectWriterHolds(true, false, "after OK"));

    const std::optional<int> status = ExitByMenu();
    ASSERT_TRUE(status.has_value()) << "quillon did not end";
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status << "\n"
                                                                 << QuillonLog();
    // The writer forgets what the first run sent: what it holds next is the new selection's.
    Sim("load writer=1 kind=" + std::to_string(writer::DATA_TYPE_DEVICE_DESCRIPTION) + " hex=00");
    Sim("load writer=1 kind=" + std::to_string(writer::DATA_TYPE_AUTO_COMMAND) + " hex=00");

    Sim("trace-clear");

    // A new start, the same IC: debug mode is back with it.
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder({.env = env}));
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    ExpectKeptInRegistry("after the new start");
    ASSERT_NO_FATAL_FAILURE(SelectQz33b4(true));
    ExpectKeptInRegistry("after the new start's selection");
    // In debug mode the writer's download lists each area it sends, where release
    // mode says it once for all of them.
    const std::vector<std::string> lines = MessageLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Downloading Device Description ......"), lines.end())
        << testing::PrintToString(lines);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Downloading Driver and File ......"), lines.end())
        << testing::PrintToString(lines);
    ASSERT_NO_FATAL_FAILURE(ExpectWriterHolds(true, false, "after the new start's selection"));

    const XWindow again = PressForWindow("ctrl+alt+shift+t", kSwitchesTitle);
    ASSERT_NE(again.id, 0u);
    WaitUntilPainted(again, "xsession-switches-after-restart");
    const QImage shown = Grab(again);
    for (const Choice& c : kChosen) {
        EXPECT_TRUE(Dotted(shown, c.dotX, c.dotY)) << c.name << " was forgotten";
    }
    Focus(again);
    Key("Escape");
    WaitForWindowGone(kSwitchesTitle);
    ExpectQuillonAlive();
}

} // namespace
