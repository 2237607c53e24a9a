// A console download that would first need the writer's firmware updated has nobody
// to run the update for it: it stops, says on standard output where the update is
// run, and sends nothing. dolvar and the simulator run as processes of their own.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace e2e;

class DolvarUnattended : public WriterChain {};

TEST_F(DolvarUnattended, ADownloadThatNeedsAFirmwareUpdateSaysWhereToRunIt) {
    // Older than the firmware the IC wants, which the program folder holds.
    Control("set writer=1 fw=0x0110 fwid=0x0110");
    const DolvarRun run = RunDolvar(SampleDownloadArgs(), std::chrono::seconds(30));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("The writer's firmware must be updated for this IC"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Tool > F/W Update"), std::string::npos) << run.out;
    EXPECT_EQ(Control("state").find("store kind=0 "), std::string::npos) << "an image was sent:\n"
                                                                         << Control("state");

    // With the firmware the IC wants, the same download goes through.
    Control("set writer=1 fw=0x012D fwid=0x012D");
    const DolvarRun again = RunDolvar(SampleDownloadArgs(), std::chrono::seconds(30));
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(Control("state").find("store kind=0 "), std::string::npos) << Control("state");
}

} // namespace
