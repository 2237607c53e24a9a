// File > Open of another file after a download greys the process buttons: the
// message list says why, as its last line, read from the screen as a user copies it,
// and Program, clicked, reaches no writer and leaves the chip blank. An open that
// greys nothing (nothing was downloaded yet) adds no such line. A download of the file
// shown brings Program back, and the chip then holds that file's code and data.
#include "tests/support/xsession.h"

#include "tests/e2e/ChangedSample.h"
#include "tests/xsession/cases.h"

#include <filesystem>
#include <string>
#include <vector>

namespace open_greys_reason {
namespace {

using xsession::XSession;

constexpr const char* kChanged =
    "The file shown is not the one downloaded to the writer ! Please download it.";
constexpr int kProgramX = 226, kProgramY = 69; // the Program button, below the menu bar

class OpenGreysReasonTest : public XSession {
protected:
    std::string LastLine() {
        const std::vector<std::string> lines = MessageLines();
        return lines.empty() ? std::string() : lines.back();
    }
    // Ctrl+D until the download reaches the writer (the trace was cleared before); the
    // window asks for the package only at the IC's first download, with its default
    // taken. Returns once the window is back to its idle poll.
    void DownloadAgain() {
        const auto started = [&] {
            return Sim("trace").find("> [8] 01 ") != std::string::npos ||
                   Shown(xsession_cases::kPackageTitle);
        };
        ASSERT_TRUE(PressUntil("ctrl+d", started)) << "the window never took the download";
        if (Shown(xsession_cases::kPackageTitle)) {
            ASSERT_NO_FATAL_FAILURE(AnswerPackageWithDefault());
        }
        ASSERT_TRUE(WaitForTrace("> [8] 01 ")) << "the download sent nothing";
    }
    std::string Joined() {
        std::string all;
        for (const std::string& line : MessageLines()) {
            all += "  " + line + "\n";
        }
        return all;
    }
};

TEST_F(OpenGreysReasonTest, OpeningAnotherFileAfterADownloadSaysWhyTheButtonsAreGrey) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    const std::filesystem::path sample = CopySample("QZ20M8.MTP");
    OpenProgrammingFile(sample);
    EXPECT_NE(LastLine(), kChanged) << "said at an open that greyed nothing:\n" << Joined();

    ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    ASSERT_NE(Sim("state").find("store kind=0 "), std::string::npos) << "nothing downloaded:\n"
                                                                     << Sim("state");

    // Another file of the same IC: the sample with its first code word changed.
    const std::filesystem::path other = CaseFolder() / "QZ20M8-other.MTP";
    ASSERT_TRUE(e2e::WriteChangedSample(sample, other));
    OpenProgrammingFile(other);
    EXPECT_EQ(LastLine(), kChanged) << Joined();

    // The window takes clicks in order: once the download clicked after Program reaches
    // the writer, Program's click was handled, and it sent nothing.
    Sim("trace-clear");
    Click(MainWindow(), kProgramX, kProgramY);
    ASSERT_NO_FATAL_FAILURE(DownloadAgain());
    EXPECT_EQ(Sim("trace").find("> [8] 05 "), std::string::npos) << "Program ran:\n" << Sim("trace");
    EXPECT_EQ(xsession_cases::ChipAreaBlank(Sim("state"), 0), true) << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";

    Sim("trace-clear");
    Click(MainWindow(), kProgramX, kProgramY);
    ASSERT_TRUE(WaitForTrace("< [8] 00 05")) << "Program did not come back:\n" << Sim("trace last=20");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "Program never ended";
    EXPECT_EQ(xsession_cases::ChipDiffersFromFile(Sim("chip writer=1 area=0"), Sim("chip writer=1 area=2"),
                                                  other, "QZ20M8", CaseFolder() / "ic-data"),
              "");
    ExpectQuillonAlive();
}

} // namespace
} // namespace open_greys_reason
