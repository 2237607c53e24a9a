// A type-26 IC (QZ33B4) keeps the file's checksum and verify code in the low bytes
// of its option words 12 to 15. Whether the writer got them from Select IC and
// Process or from a Download, it holds the numbers the window shows: a chip
// programmed from it carries what the operator saw.
#include "tests/xsession/cases.h"

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using xsession::XWindow;
using xsession_cases::kPackageTitle;

class Type26Checksum : public xsession_cases::UserSession {
protected:
    // The window's checksum and verify code fields (the layout file's places).
    static constexpr int kFieldX = 264;
    static constexpr int kChecksumY = 475;
    static constexpr int kVerifyY = 503;

    std::string FieldText(int y) {
        Focus(MainWindow());
        Click(MainWindow(), kFieldX, y);
        return Copy("ctrl+a ctrl+c");
    }
    // Option words 12 to 15 as the writer holds them in its ROM image, where the
    // description it took places the option area (at its flash address): the checksum and the verify code
    // as the window writes them ("%04XH").
    std::vector<std::string> StoredNumbers() {
        const std::string state = Sim("state");
        std::smatch m;
        if (!std::regex_search(state, m,
                               std::regex("ddf ic=QZ33B4 [^\n]* option=0x[0-9A-F]+@0x([0-9A-F]+)"))) {
            ADD_FAILURE() << "the writer holds no description of the IC: " << state;
            return {};
        }
        // The ROM image starts at flash address 0x10000.
        const unsigned at = static_cast<unsigned>(std::stoul(m.str(1), nullptr, 16)) - 0x10000;
        std::istringstream hex(Sim("store writer=1 kind=0 offset=" + std::to_string(at + 24) + " length=8"));
        std::vector<unsigned> bytes;
        for (std::string byte; hex >> byte;) {
            bytes.push_back(static_cast<unsigned>(std::stoul(byte, nullptr, 16)));
        }
        if (bytes.size() != 8) {
            ADD_FAILURE() << "the writer's image ends before option word 16";
            return {};
        }
        char checksum[8];
        char verify[8];
        std::snprintf(checksum, sizeof checksum, "%04XH", bytes[0] | bytes[2] << 8);
        std::snprintf(verify, sizeof verify, "%04XH", bytes[4] | bytes[6] << 8);
        return {checksum, verify};
    }
};

TEST_F(Type26Checksum, TheWriterHoldsTheNumbersTheWindowShows) {
    // The selection saves the IC's empty file in the system's temporary folder: the case's own.
    ASSERT_NO_FATAL_FAILURE(StartQuillon({.env = {"TMPDIR=" + CaseFolder().string()}}));
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";

    ChooseIc("QZ33B4");
    const XWindow package = WaitForWindow(kPackageTitle);
    Focus(package);
    Key("Return");
    ASSERT_TRUE(WaitForState("ddf ic=QZ33B4")) << "the selection never reached the writer: " << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the selection's download never ended";
    const std::vector<std::string> shown{FieldText(kChecksumY), FieldText(kVerifyY)};
    WaitUntilPainted(MainWindow(), "xsession-type26-selected");
    ASSERT_EQ(shown[0].size(), 5u) << shown[0];
    EXPECT_EQ(StoredNumbers(), shown) << "after Select IC and Process";

    // File > Download sends the same numbers, and the window still shows them.
    Sim("trace-clear");
    DownloadWithDefaultPackage();
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    EXPECT_EQ((std::vector<std::string>{FieldText(kChecksumY), FieldText(kVerifyY)}), shown);
    EXPECT_EQ(StoredNumbers(), shown) << "after Download";
    ExpectQuillonAlive();
}

} // namespace
