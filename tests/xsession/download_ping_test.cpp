// An open and a download sent by console command while the main window is pinged
// as a window manager pings it: the window's thread answers pings while each runs
// (the file and driver loading; the download's steps and its fixed pause), the
// console gets each one's result, and the writer holds what was downloaded.
#include "tests/support/command_lines.h"
#include "tests/xsession/cases.h"

#include <cstdio>
#include <filesystem>
#include <string>

// The probe is built where the X library is found, as this program is.
#ifdef XPROBE
namespace {

using quillon_test::ReportField;
using xsession::XSession;
using xsession_cases::Probe;

class CommandDownloadTest : public XSession {};

TEST_F(CommandDownloadTest, TheWindowAnswersPingsThroughoutAnOpenAndADownloadByCommand) {
    // A type-1 writer on its standard firmware: its download asks nothing.
    Sim("set writer=1 pid=0x8007 fw=0x012D fwid=0x012D devtype=0x0208");
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the window's poll never read the writer";
    const std::filesystem::path sample = CopySample("QZ20M8.MTP");
    // The open loads the file and its IC's driver; the download runs its steps and
    // its fixed pause. Both answer the console with their result.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
    } commands[] = {
        {"open", {"command", "0.1", "Quillon", "512", sample.string()}},
        {"download", {"command", "0.3", "Quillon", "513"}},
    };
    for (const auto& command : commands) {
        // How long a ping waited is a figure of the machine's load as much as of the
        // window's; the case holds that none went unanswered and that the window
        // answered while the command ran.
        Sim("trace-clear");
        const std::string out = Probe(CaseFolder(), command.arguments);
        std::printf("probe, %s: %s", command.what, out.c_str());
        EXPECT_EQ(ReportField(out, "result"), 1) << command.what << ": " << out;
        EXPECT_EQ(ReportField(out, "unanswered"), 0) << command.what << ": " << out;
        // The window went on answering while the command ran, however short it was:
        // it did not run on the window's thread.
        EXPECT_GE(ReportField(out, "during"), 3) << command.what << " held the window's thread: " << out;
    }
    // The writer got the download: its transfers reached the simulated stores.
    EXPECT_NE(Sim("trace").find(" > ["), std::string::npos);
    // The open reached the window: its title names the file.
    WaitForWindow(sample.filename().string());
    ExpectQuillonAlive();
}

} // namespace
#endif
