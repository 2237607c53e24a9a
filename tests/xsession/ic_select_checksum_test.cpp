// File > Select IC and Process (Ctrl+I) of an IC that keeps the file's checksum in
// its option words (QZ20M4, program index 21), chosen while another file is open:
// the chip programmed afterwards holds the checksum of the new IC's empty image,
// not the previous file's.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

using xsession::XSession;
using xsession::XWindow;
using xsession_cases::kPackageTitle;

class IcSelectChecksumTest : public xsession_cases::UserSession {
protected:
    std::vector<unsigned> ChipBytes(int area, unsigned length) {
        std::istringstream hex(
            Sim("chip writer=1 area=" + std::to_string(area) + " offset=0 length=" + std::to_string(length)));
        std::vector<unsigned> bytes;
        for (std::string byte; hex >> byte;) {
            bytes.push_back(static_cast<unsigned>(std::stoul(byte, nullptr, 16)));
        }
        EXPECT_EQ(bytes.size(), length) << "area " << area;
        return bytes;
    }
};

TEST_F(IcSelectChecksumTest, ATypeEightIcKeepsItsOwnImagesChecksum) {
    // The chip in the socket answers the ID the window expects of a QZ20M4 (its
    // product id, then its option id).
    Sim("set writer=1 devtype=0x0424");
    // The selection saves the IC's empty file in the system's temporary folder: the case's own.
    ASSERT_NO_FATAL_FAILURE(StartQuillon({.env = {"TMPDIR=" + CaseFolder().string()}}));
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    // The sample's checksum (7E80H) is what the window shows before the selection.
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));

    ChooseIc("QZ20M4");
    const XWindow package = WaitForWindow(kPackageTitle);
    Focus(package);
    Key("Return");
    ASSERT_TRUE(WaitForState("ddf ic=QZ20M4")) << "the selection never reached the writer: " << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the selection's download never ended";

    Sim("trace-clear");
    Click(MainWindow(), 226, 69); // Program
    ASSERT_TRUE(WaitForTrace("< [8] 00 05")) << "Program did not end well on the chip:\n"
                                             << Sim("trace last=20");

    // The checksum of code, option and data (the IC's range) as the chip holds them,
    // the checksum's own bytes (the low bytes of option words 27 and 28) counted as 0.
    const std::vector<unsigned> code = ChipBytes(0, 0x1000);
    std::vector<unsigned> option = ChipBytes(1, 64);
    const std::vector<unsigned> data = ChipBytes(2, 128);
    ASSERT_FALSE(HasFailure());
    const unsigned stored = option[2 * 27] | option[2 * 28] << 8;
    option[2 * 27] = 0;
    option[2 * 28] = 0;
    const unsigned sum =
        (std::accumulate(code.begin(), code.end(), 0u) + std::accumulate(option.begin(), option.end(), 0u) +
         std::accumulate(data.begin(), data.end(), 0u)) &
        0xFFFF;
    EXPECT_NE(stored, 0x7E80u) << "the chip holds the previous file's checksum";
    EXPECT_EQ(stored, sum);
    ExpectQuillonAlive();
}

} // namespace
