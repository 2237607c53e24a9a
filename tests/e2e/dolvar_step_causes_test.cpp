// A console command reads the type of IC the writer holds before it runs. When that
// read fails, the console names the step first and then why: the writer gone from
// the bus, a writer that stopped answering, the writer's own code, or a writer that
// holds nothing to read. dolvar and the simulator run as processes of their own.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

using namespace e2e;
using std::chrono::seconds;

constexpr const char* kStep = "Get MCU type in writer failed !";

enum class Writer { Unplugged, Frozen, Code, Empty };

struct CauseCase {
    const char* name;
    Writer writer;
    const char* fault; // armed after the download; none for a frozen writer's own setting
    const char* cause; // the line after the step
};

void PrintTo(const CauseCase& c, std::ostream* out) {
    *out << c.name;
}

class DolvarReadsTheIc : public WriterChain {
protected:
    bool ChipBlank() {
        const std::vector<BYTE> code = ParseHexText(Control("chip writer=1 area=0 offset=0 length=64"));
        return code.size() == 64 && std::all_of(code.begin(), code.end(), [](BYTE b) { return b == 0xFF; });
    }
    // Verify, with the simulator stopped once the command is inside its first upload,
    // which the busy writer holds in its acknowledgement poll.
    DolvarRun VerifyWithTheWriterFrozen() {
        Control("trace-clear");
        DolvarProcess verify({"-V"});
        const auto deadline = std::chrono::steady_clock::now() + seconds(30);
        while (Control("trace last=2").find("ACK ok < [8] FF") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(m_sim.Pid(), SIGSTOP);
        DolvarRun run = verify.Finish(seconds(30));
        ::kill(m_sim.Pid(), SIGCONT);
        return run;
    }
};

class DolvarStepCauses : public DolvarReadsTheIc, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(DolvarStepCauses, TheStepComesFirstThenItsCause) {
    const CauseCase& c = GetParam();
    if (c.writer != Writer::Empty) {
        ASSERT_NO_FATAL_FAILURE(DownloadSample());
    }
    if (c.fault != nullptr) {
        Control(std::string("fault writer=1 ") + c.fault);
    }
    const DolvarRun run =
        c.writer == Writer::Frozen ? VerifyWithTheWriterFrozen() : RunDolvar({"-V"}, seconds(30));
    Control("clear writer=1");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::size_t step = run.out.find(kStep);
    ASSERT_NE(step, std::string::npos) << run.out;
    const std::size_t cause = run.out.find(c.cause);
    ASSERT_NE(cause, std::string::npos) << "no cause after the step:\n" << run.out;
    EXPECT_GT(cause, step) << "the cause came before the step:\n" << run.out;
    EXPECT_EQ(run.out.find(c.cause, cause + 1), std::string::npos) << "said twice:\n" << run.out;
    EXPECT_EQ(run.out.find("Verifying"), std::string::npos) << "the verify ran:\n" << run.out;
    EXPECT_TRUE(ChipBlank()) << Control("state");
}

INSTANTIATE_TEST_SUITE_P(
    Writers, DolvarStepCauses,
    ::testing::Values(
        CauseCase{"unplugged", Writer::Unplugged, "kind=unplug call=read datakind=4",
                  "USB communication failed"},
        CauseCase{"frozen", Writer::Frozen, "kind=busy poll=op count=forever", "Timeout"},
        CauseCase{"answering_a_code", Writer::Code, "kind=code poll=op value=55 count=1",
                  "Writer System Data Error"},
        CauseCase{"answering_an_unknown_code", Writer::Code, "kind=code poll=op value=0x4B count=1",
                  "Unexpected Error !! (ErrorCode:  4BH)"},
        CauseCase{"holding_nothing", Writer::Empty, nullptr,
                  "ERR_0005: Failed to load the data in the writer ! Please re-download file."}),
    [](const auto& p) { return std::string(p.param.name); });

// A read that succeeds says nothing of its own: the command's texts follow the echo.
TEST_F(DolvarReadsTheIc, AGoodReadAddsNoLine) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    ASSERT_EQ(RunDolvar({"-P"}).status, 0);
    const DolvarRun run = RunDolvar({"-V"}, seconds(30));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find(kStep), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Loading....................\nVerifying ......"), std::string::npos) << run.out;
    EXPECT_FALSE(ChipBlank());
}

} // namespace
