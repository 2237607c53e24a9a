// Whole-voice operations through dolvar on the voice IC, against the simulator at
// its own pace: a console run has no file of its own, so its progress through the
// voice area is measured against the voice image the writer's description names, and
// an operation that keeps moving ends with its result, never a time-out. Each success
// is checked against the simulated chip.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

using namespace e2e;

struct VoiceCase {
    const char* name;
    std::vector<std::string> before; // dolvar commands and control requests after the download
    std::vector<std::string> command;
    bool codeProgrammed; // the chip's code area then holds the file
};
void PrintTo(const VoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class DolvarVoice : public WriterChain, public ::testing::WithParamInterface<VoiceCase> {
protected:
    void SetUp() override {
        WriterChain::SetUp();
        if (HasFatalFailure())
            return;
        m_code.resize(4096);
        for (std::size_t i = 0; i < m_code.size(); ++i)
            m_code[i] = static_cast<char>(i * 7 + 1);
        m_file = platform::TempFolder() / "QZ64V1.V61";
        std::ofstream(m_file, std::ios::binary) << m_code;
        const DolvarRun download = RunDolvar({"-D", "/F" + m_file.string(), "/MQZ64V1", "/K8DIP"});
        ASSERT_EQ(download.status, 0) << download.out;
    }
    bool Blank(int area) {
        const std::string state = Control("state");
        std::smatch m;
        const std::regex line("chip area=" + std::to_string(area) + " size=(\\d+) sum=\\S+ blank=(\\d+)");
        return std::regex_search(state, m, line) && m[1] == m[2];
    }

    std::string m_code;
    fs::path m_file;
};

TEST_P(DolvarVoice, EndsWithItsResult) {
    const VoiceCase& c = GetParam();
    for (const std::string& step : c.before) {
        if (step.starts_with("-")) {
            const DolvarRun run = RunDolvar({step.substr(0, 2), step.substr(3)});
            ASSERT_EQ(run.status, 0) << step << ":\n" << run.out;
        } else {
            Control(step);
        }
    }
    const DolvarRun run = RunDolvar(c.command);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Complete and ok"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Timeout"), std::string::npos) << run.out;
    // The voice data the console downloads is erased bytes: the voice area ends blank.
    EXPECT_TRUE(Blank(3)) << Control("state");
    if (c.codeProgrammed) {
        const std::vector<BYTE> chip =
            ParseHexText(Control("chip writer=1 area=0 offset=0 length=" + std::to_string(m_code.size())));
        EXPECT_EQ(std::string(chip.begin(), chip.end()), m_code) << "the code area is not the file";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, DolvarVoice,
    ::testing::Values(
        VoiceCase{"blank_check", {}, {"-B", "/BVoice"}, false},
        // A chip with something in its voice area is programmed with the writer's data.
        VoiceCase{"program", {"chip writer=1 area=3 offset=0x40000 hex=00A5"}, {"-P", "/PVoice"}, false},
        VoiceCase{"verify", {}, {"-V", "/VVoice"}, false},
        VoiceCase{"blank_check_code_and_voice", {}, {"-B", "/BProgram,Voice"}, false},
        VoiceCase{"program_code_and_voice", {}, {"-P", "/PProgram,Voice"}, true},
        VoiceCase{"verify_code_and_voice", {"-P /PProgram,Voice"}, {"-V", "/VProgram,Voice"}, true}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
