// Command mode drives the launcher's main window (offscreen) while another process
// downloads another file to the same writer: Program and Verify answer "Command
// Fail !" with the text to download again, and the chip keeps every byte; the window's
// own download brings them back, and the chip then holds the code of the file the
// window opened, as the file's bytes give it.
#include "ChangedSample.h"
#include "CmdModeProcess.h"
#include "DolvarProcess.h"
#include "SampleFile.h"

#include <gtest/gtest.h>

#include <string>

namespace writer_seal_cmdmode {
namespace {

using namespace e2e;

constexpr const char* kOtherDownload =
    "The writer holds another download than this one ! Please download the file again.";
constexpr const char* kConnectedAgain =
    "The writer was connected again and may not hold the file ! Please download it again.";

class WriterSealCmdMode : public CmdModeProcess {};

TEST_F(WriterSealCmdMode, ProgramAndVerifyAfterAnotherProcesssDownloadAreRefused) {
    WaitForWriterPoll();
    ASSERT_FALSE(HasFatalFailure());
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    const fs::path other = platform::TempFolder() / "B.MTP";
    ASSERT_TRUE(WriteChangedSample(sample, other));
    ASSERT_EQ(Send(CMDMODE_OPEN, sample), 1u) << Texts();

    // A poll of the window's that meets the other process's frames finds no writer for a
    // moment, and the window then takes the writer as connected again and refuses without
    // asking it; that is sound, but it is not the writer's refusal this case is about, so
    // the window's download and the other process's are then made again.
    for (int attempt = 0;; ++attempt) {
        ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u) << Texts();
        const DolvarRun download = RunDolvarBesidePolls({"-D", "/F" + other.string(), "/K8DIP"});
        ASSERT_EQ(download.status, 0) << download.out;
        m_received.clear();
        EXPECT_EQ(Send(CMDMODE_PROGRAM), 0u) << Texts();
        if (!Said(kConnectedAgain) || attempt == 3) {
            break;
        }
    }
    EXPECT_TRUE(Said(kOtherDownload)) << Texts();
    EXPECT_FALSE(Said("Complete and ok")) << Texts();
    EXPECT_TRUE(ChipBlank()) << Control("state");

    m_received.clear();
    EXPECT_EQ(Send(CMDMODE_VERIFY), 0u) << Texts();
    EXPECT_TRUE(Said(kOtherDownload)) << Texts();
    EXPECT_FALSE(Said("Complete and ok")) << Texts();
    EXPECT_TRUE(ChipBlank()) << Control("state");

    ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u) << Texts();
    ASSERT_EQ(Send(CMDMODE_PROGRAM), 1u) << Texts();
    EXPECT_TRUE(ChipHolds(FileCode(sample))) << Texts();
}

} // namespace
} // namespace writer_seal_cmdmode
