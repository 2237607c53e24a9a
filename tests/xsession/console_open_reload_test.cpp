// A file opened by a console command keeps its time as opened: activating the
// main window afterwards asks nothing about an untouched file, so the script's
// change of the image (ModifyAllROM) stays and is what Program puts on the chip.
// A file that another program changes afterwards is still offered for reloading.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

class ConsoleOpenReloadTest : public XSession {
protected:
    // A line typed into the console, as a user types it.
    void Command(const XWindow& console, const std::string& line) {
        Focus(console);
        Type(line);
        Key("Return");
    }
    // Whether activating the main window asks to reload the open file within
    // `limit`; answered with `answer` when it does.
    bool ActivationAsksToReload(const std::string& answer, std::chrono::milliseconds limit) {
        Focus(MainWindow());
        const std::optional<XWindow> asked =
            WaitFor([](const XWindow& w) { return w.title == "Reload"; }, limit);
        if (asked) {
            Focus(*asked);
            Key(answer);
            WaitForWindowGone("Reload");
        }
        return asked.has_value();
    }
};

TEST_F(ConsoleOpenReloadTest, AScriptsChangeOfAFileItOpenedReachesTheChip) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the main window never polled the writer";
    // The file's name names its package: a download from the console asks nobody.
    const fs::path sample = CaseFolder() / "QZ20M8_PACKAGE8DIP.MTP";
    fs::copy_file(CopySample("QZ20M8.MTP"), sample);
    Focus(MainWindow());
    Key("ctrl+shift+z"); // the main window starts the console
    const XWindow console = WaitForWindow(" - Wendle");
    Command(console, "Open " + sample.string());
    WaitForWindow("QZ20M8_PACKAGE8DIP.MTP");
    Command(console, "ModifyAllROM Program=0x1234");

    // A question comes at once when it comes (the window posts it on activation).
    EXPECT_FALSE(ActivationAsksToReload("Return", 3s)) << "an untouched file was offered for reloading";

    Command(console, "Download");
    ASSERT_TRUE(WaitForState("ddf ic=QZ20M8")) << "the download never reached the writer: " << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    Sim("trace-clear");
    Command(console, "Program");
    ASSERT_TRUE(WaitForTrace("< [8] 00 05")) << "Program did not end well on the chip:\n"
                                             << Sim("trace last=20");
    // Every code word of the chip is the script's value.
    std::istringstream chip(Sim("chip writer=1 area=0 offset=0 length=0x2000"));
    std::vector<unsigned> bytes;
    for (std::string byte; chip >> byte;) {
        bytes.push_back(static_cast<unsigned>(std::stoul(byte, nullptr, 16)));
    }
    ASSERT_EQ(bytes.size(), 0x2000u);
    int others = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        others += bytes[i] != (i % 2 == 0 ? 0x34u : 0x12u) ? 1 : 0;
    }
    EXPECT_EQ(others, 0) << "the chip holds other code than the script made";

    // Another program changes the file: now the window asks (declined here).
    ASSERT_TRUE(WaitUntilWindowPollsWriter());
    fs::last_write_time(sample, fs::last_write_time(sample) + 1h);
    EXPECT_TRUE(ActivationAsksToReload("alt+n", xsession::kPatience))
        << "a changed file was not offered for reloading";
    ExpectQuillonAlive();
}

// A console's Save that names the open file writes the window's own image over it:
// activation asks nothing about it, by whichever spelling of the file it was named,
// while a later change by another program is still asked about.
TEST_F(ConsoleOpenReloadTest, AConsoleSaveOverTheOpenFileIsNotTakenForAnotherProgramsChange) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const fs::path sample = CopySample("QZ20M8.MTP");
    Focus(MainWindow());
    Key("ctrl+shift+z"); // the main window starts the console
    const XWindow console = WaitForWindow(" - Wendle");
    Command(console, "Open " + sample.string());
    WaitForWindow("QZ20M8.MTP");
    for (const fs::path& named : {sample, sample.parent_path() / "." / sample.filename()}) {
        SCOPED_TRACE(named.string());
        const auto before = fs::last_write_time(sample);
        Command(console, "Save " + named.string());
        ASSERT_TRUE(xsession_cases::WaitUntil([&] { return fs::last_write_time(sample) != before; }))
            << "the console's Save never wrote the file";
        EXPECT_FALSE(ActivationAsksToReload("alt+n", 3s))
            << "the window's own save was offered for reloading";
    }
    fs::last_write_time(sample, fs::last_write_time(sample) + 1h);
    // The user works in the console, then comes back to the window. A focus moved away
    // and back at once is no activation for the window, so the console's line is awaited.
    const fs::path log = CaseFolder() / "console.log";
    Command(console, "SaveLog " + log.string());
    xsession_cases::SavedLog(log);
    EXPECT_TRUE(ActivationAsksToReload("alt+n", xsession::kPatience))
        << "a changed file was not offered for reloading";
    ExpectQuillonAlive();
}

} // namespace
