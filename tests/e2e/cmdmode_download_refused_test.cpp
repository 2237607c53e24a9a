// Command mode's download refused by its own check (no file loaded) is a download asked
// for all the same: the writer holds A, downloaded whole by the console; the main
// window (offscreen, a process of its own) is told to download with no file; the
// console's Program after it is refused and the chip stays blank.
#include "CmdModeProcess.h"
#include "DolvarProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace cmdmode_download_refused {
namespace {

using namespace e2e;

class CmdModeDownloadRefused : public CmdModeProcess {};

TEST_F(CmdModeDownloadRefused, WithoutAFileLeavesLaterProcessesRefusing) {
    WaitForWriterPoll();
    ASSERT_FALSE(HasFatalFailure());
    const DolvarRun download = RunDolvarBesidePolls(SampleDownloadArgs());
    ASSERT_EQ(download.status, 0) << download.out << download.err;

    EXPECT_EQ(Send(CMDMODE_DOWNLOAD), 0u) << Texts();
    EXPECT_TRUE(Said("No file is loaded ! Please open a file and download it.")) << Texts();

    const DolvarRun program = RunDolvarBesidePolls({"-P"});
    EXPECT_EQ(program.status, 1) << program.out << program.err;
    EXPECT_NE(
        program.out.find("The writer holds no complete download of the file ! Please download it again."),
        std::string::npos)
        << program.out;
    EXPECT_EQ(program.out.find("Complete and ok"), std::string::npos) << program.out;
    EXPECT_TRUE(ChipBlank()) << Control("state");
}

} // namespace
} // namespace cmdmode_download_refused
