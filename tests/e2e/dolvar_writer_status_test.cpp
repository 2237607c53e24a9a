// What the writer's status block tells a run through dolvar against the simulator:
// another command's status, even one that reports that command done, is never the
// end of the running operation; and a writer still busy when the connection comes
// is said to be busy while the connection waits, not waited on in silence.
#include "DolvarProcess.h"
#include "SampleFile.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace e2e;

constexpr const char* kBusy = "Writer is Busy";

class DolvarWriterStatus : public WriterChain {
protected:
    SimAsk Ask() {
        return [this](const std::string& request) { return Control(request); };
    }
    // Why the chip does not hold the downloaded sample (its whole code and data areas,
    // read from the file's bytes); empty when it does.
    std::string ChipDiffersFromSample() { return ChipDiffersFromFile(Ask(), SamplePath()); }
    bool ChipBlank() { return ChipAreaBlank(Ask(), 0) && ChipAreaBlank(Ask(), 2); }
    bool Running() { return Control("state").find("running=0x00") == std::string::npos; }
};

// The first status polls of Program report another command done: the run waits for
// its own end, and says "Complete and ok" only with the chip programmed.
TEST_F(DolvarWriterStatus, AnotherCommandDoneIsNotThisOnesEnd) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    ASSERT_TRUE(ChipBlank());
    Control("fault writer=1 kind=foreign value=0x07 status=0 cmd=0x05 count=3");
    const DolvarRun run = RunDolvar({"-P"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Complete and ok"), std::string::npos) << run.out;
    EXPECT_FALSE(Running()) << Control("state");
    EXPECT_EQ(ChipDiffersFromSample(), "") << "success said while the chip does not hold the file\n"
                                           << run.out;
}

// A status poll that the writer answers busy for ever: the connection says so before
// the command gives up.
TEST_F(DolvarWriterStatus, AWriterBusyAtTheConnectionIsSaidToBeBusy) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    Control("fault writer=1 kind=busy poll=status count=forever");
    const DolvarRun run = RunDolvar({"-P"});
    Control("clear writer=1");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(kBusy), std::string::npos) << run.out;
    EXPECT_TRUE(ChipBlank());
}

// An earlier run gave its Program up while the writer still ran it (the writer stalled
// and then goes on slowly). The next run waits for that job, says while it waits that
// the writer is busy, and then programs.
TEST_F(DolvarWriterStatus, AJobLeftRunningIsSaidToBeBusyWhileItIsWaitedFor) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    Control("fault writer=1 kind=stall count=forever");
    const DolvarRun givenUp = RunDolvar({"-P"});
    Control("clear writer=1");
    ASSERT_NE(givenUp.status, 0) << givenUp.out;
    ASSERT_TRUE(Running()) << Control("state");
    Control("set writer=1 step=2");

    DolvarProcess next({"-P"});
    const fs::path out = platform::TempFolder() / "dolvar.out";
    bool toldWhileRunning = false;
    // Bounds the watch only: the run's own end decides the case.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(50);
    while (std::chrono::steady_clock::now() < giveUp) {
        const bool told = SlurpFile(out).find(kBusy) != std::string::npos;
        if (told) {
            toldWhileRunning = Running();
            break;
        }
        if (!Running())
            break; // the job ended without a word
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const DolvarRun run = next.Finish();
    EXPECT_TRUE(toldWhileRunning) << "no word while the writer was busy:\n" << run.out;
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ChipDiffersFromSample(), "");
}

} // namespace
