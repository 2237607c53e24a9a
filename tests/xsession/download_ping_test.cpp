// A download sent by console command while the main window is pinged as a window
// manager pings it: the window's thread answers every ping within 100 ms for as
// long as the download runs (its steps and its fixed pause), the console gets the
// download's result, and the writer holds what was downloaded.
#include "tests/support/xsession.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The probe is built where the X library is found, as this program is.
#ifdef XPROBE
namespace {

using xsession::XSession;

// The probe's output (key=value pairs), run with the case's folders, where the
// main window publishes itself for the console.
std::string Probe(const std::filesystem::path& folder, const std::string& arguments) {
    const std::string env = "HOME='" + (folder / "home").string() + "' XDG_CONFIG_HOME='" +
                            (folder / "config").string() + "' XDG_DATA_HOME='" + (folder / "data").string() +
                            "' XDG_RUNTIME_DIR='" + (folder / "run").string() + "' ";
    std::string out;
    if (std::FILE* p = ::popen((env + XPROBE + " " + arguments + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr) {
            out += buffer;
        }
        ::pclose(p);
    }
    return out;
}

double Field(const std::string& text, const std::string& key) {
    const std::size_t at = text.find(key + "=");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + key.size() + 1);
}

class CommandDownloadTest : public XSession {};

TEST_F(CommandDownloadTest, TheWindowAnswersPingsThroughoutADownloadByCommand) {
    // A type-1 writer on its standard firmware: its download asks nothing.
    Sim("set writer=1 pid=0x8007 fw=0x012D fwid=0x012D devtype=0x0208");
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("] 31 ")) << "the window's poll never read the writer";
    const std::string open =
        Probe(CaseFolder(), "command 0.1 Quillon 512 '" + CopySample("QZ20M8.MTP").string() + "'");
    ASSERT_EQ(Field(open, "result"), 1) << open;

    Sim("trace-clear");
    const std::string download = Probe(CaseFolder(), "command 0.3 Quillon 513");
    std::printf("probe: %s", download.c_str()); // the figures, whether or not the case holds
    EXPECT_EQ(Field(download, "result"), 1) << download;
    EXPECT_GT(Field(download, "pings"), 10) << download;
    EXPECT_EQ(Field(download, "unanswered"), 0) << download;
    EXPECT_LE(Field(download, "longest_ms"), 100) << "a ping waited: " << download;
    // The writer got the download: its transfers reached the simulated stores.
    EXPECT_NE(Sim("trace").find(" > ["), std::string::npos);
    ExpectQuillonAlive();
}

} // namespace
#endif
