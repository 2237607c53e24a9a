// What the writer says, taken as it is by the real main window: a download whose
// sum the writer reports wrong in its high byte only is refused, and a status that
// reports another command done is not the end of Program. Each case reads the
// message list and the simulated chip.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using xsession::XSession;

constexpr int kProgramX = 226, kProgramY = 69; // the Program button, below the menu bar

class WriterTruthTest : public XSession {
protected:
    void StartWithTheSample() {
        ASSERT_NO_FATAL_FAILURE(StartQuillon());
        ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
        OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    }
    // Waits until some line of the message list holds `text`; the lines seen last.
    std::vector<std::string> WaitForLine(const std::string& text) {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        do {
            lines = MessageLines();
            if (Holds(lines, text))
                return lines;
            std::this_thread::sleep_for(300ms);
        } while (std::chrono::steady_clock::now() < deadline && !HasFailure());
        return lines;
    }
    static bool Holds(const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& line : lines)
            out += "  " + line + "\n";
        return out;
    }
};

// Every transfer's sum reported 0x100 off: the download ends with the checksum error at
// its first transfer, never "Complete and ok", and sends no programme after it.
TEST_F(WriterTruthTest, ADownloadWhoseSumIsWrongInItsHighByteIsRefused) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheSample());
    Sim("fault writer=1 kind=wrong-sum delta=0x100 count=forever");
    ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
    const std::vector<std::string> lines = WaitForLine("Data Checksum Error");
    EXPECT_TRUE(Holds(lines, "Data Checksum Error")) << Joined(lines);
    EXPECT_FALSE(Holds(lines, "Complete and ok")) << Joined(lines);
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    Sim("clear writer=1");
    const std::string state = Sim("state");
    EXPECT_EQ(state.find("store kind=0 "), std::string::npos) << state;
    EXPECT_EQ(state.find("store kind=1 "), std::string::npos) << state;
    ExpectQuillonAlive();
}

// Program's first status polls report Verify done, and Program itself then fails: the
// list says the failure, never "Complete and ok", and the chip stays blank.
TEST_F(WriterTruthTest, AnotherCommandDoneIsNotProgramsEnd) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheSample());
    ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    Sim("fault writer=1 kind=foreign value=0x07 status=0 cmd=0x05 count=3");
    Sim("fault writer=1 kind=code poll=run cmd=0x05 value=0x22 count=1");
    Sim("trace-clear");
    Click(MainWindow(), kProgramX, kProgramY);
    ASSERT_TRUE(WaitForTrace("> [8] 05 ")) << "Program never reached the writer";
    const std::vector<std::string> lines = WaitForLine("Program Error");
    EXPECT_TRUE(Holds(lines, "Program Error")) << Joined(lines);
    EXPECT_TRUE(WaitUntilWindowPollsWriter()) << "Program never ended";
    const std::vector<std::string> after = MessageLines();
    const auto program = std::find_if(after.rbegin(), after.rend(), [](const std::string& l) {
        return l.find("Programming") != std::string::npos;
    });
    EXPECT_TRUE(std::none_of(after.rbegin(), program, [](const std::string& l) {
        return l.find("Complete and ok") != std::string::npos;
    })) << Joined(after);
    const std::string state = Sim("state");
    EXPECT_EQ(xsession_cases::ChipAreaBlank(state, 0), true) << state;
    ExpectQuillonAlive();
}

} // namespace
