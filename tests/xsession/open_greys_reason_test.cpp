// File > Open of another file after a download greys the process buttons: the
// message list says why, as its last line, read from the screen as a user copies it.
// An open that greys nothing (nothing was downloaded yet) adds no such line.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <filesystem>
#include <string>
#include <vector>

namespace open_greys_reason {
namespace {

using xsession::XSession;

constexpr const char* kChanged =
    "The file shown is not the one downloaded to the writer ! Please download it.";

class OpenGreysReasonTest : public XSession {
protected:
    std::string LastLine() {
        const std::vector<std::string> lines = MessageLines();
        return lines.empty() ? std::string() : lines.back();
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
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    EXPECT_NE(LastLine(), kChanged) << "said at an open that greyed nothing:\n" << Joined();

    ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    ASSERT_NE(Sim("state").find("store kind=0 "), std::string::npos) << "nothing downloaded:\n"
                                                                     << Sim("state");

    const std::filesystem::path other = CaseFolder() / "QZ20M8-other.MTP";
    std::filesystem::copy_file(CopySample("QZ20M8.MTP"), other);
    OpenProgrammingFile(other);
    EXPECT_EQ(LastLine(), kChanged) << Joined();
    ExpectQuillonAlive();
}

} // namespace
} // namespace open_greys_reason
