// What a production script meets when the writer or its surroundings are not as
// they should be, through dolvar and the simulator as processes of their own:
// every run ends promptly and says what happened, and nothing a user keeps is
// lost. A run bounded here by a few seconds would, with the fault in place, hang
// or take many transport time limits; the bound kills it and the case fails.
#include "DolvarProcess.h"
#include "ProgramFolder.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

namespace {

using namespace e2e;
using std::chrono::seconds;

class DolvarWriterFaults : public WriterChain {
protected:
    std::string Sample() const { return (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string(); }
    void Download() {
        const DolvarRun run = RunDolvar({"-D", "/F" + Sample(), "/K8DIP"});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
};

// A FIFO where the USB command log goes would block every entry's open for ever.
TEST_F(DolvarWriterFaults, AFifoAtTheUsbLogIsRefusedAndTheRunGoesOn) {
    const fs::path folder = platform::LocalAppDataFolder() / "Orvane" / "Quillon";
    fs::create_directories(folder);
    const fs::path log = folder / "UsbCmdLog.TXT";
    fs::remove(log);
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    const DolvarRun run = RunDolvar({"-T"}, seconds(5));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("The USB command log " + log.string() + " is not a regular file"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("is not a regular file", run.err.find("is not a regular file") + 1),
              std::string::npos)
        << "said more than once:\n"
        << run.err;
    EXPECT_TRUE(fs::is_fifo(log));
    fs::remove(log);
}

// Without an MCU driver in the program folder Tessaro refuses to load; the run says so.
TEST_F(DolvarWriterFaults, AMissingMcuDriverIsNamed) {
    const fs::path folder = platform::TempFolder() / "program";
    ASSERT_FALSE(LinkProgramFolder(folder, "DriverMCU_").empty());
    DolvarProcess process({"-T"}, {}, folder / "dolvar");
    const DolvarRun run = process.Finish(seconds(30));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("ERR_0030: Find or Load Driver Failed !"), std::string::npos)
        << run.out << run.err;
}

// A frozen writer (its simulator stopped) costs the connection one transport time
// limit, not one per product id searched: the transport's trace shows one call that
// waited for an answer.
TEST_F(DolvarWriterFaults, AFrozenWriterAtConnectCostsOneTimeLimit) {
    ::unsetenv("PINDLE_TIMEOUT_MS");
    ::setenv("PINDLE_TRACE", "1", 1);
    ::kill(m_sim.Pid(), SIGSTOP);
    const DolvarRun run = RunDolvar({"-T"}, seconds(6));
    ::kill(m_sim.Pid(), SIGCONT);
    ::unsetenv("PINDLE_TRACE");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Fail to connect writer!"), std::string::npos) << run.out;
    std::size_t waits = 0;
    for (std::size_t at = run.err.find("no reply within"); at != std::string::npos;
         at = run.err.find("no reply within", at + 1))
        ++waits;
    EXPECT_EQ(waits, 1u) << run.err;
}

// A writer that stays busy with a command of its own refuses the test, and says so.
TEST_F(DolvarWriterFaults, ABusyWriterRefusesTheTestWithItsText) {
    Control("fault writer=1 kind=busy poll=status count=forever");
    const DolvarRun run = RunDolvar({"-T"}, seconds(30));
    Control("clear writer=1");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Writer is Busy"), std::string::npos) << run.out;
}

// One failed data block of an upload is a transfer failure, reported as such; the
// data in the writer is sound, and the next upload takes it.
TEST_F(DolvarWriterFaults, ATransientFailureInAnUploadIsNotBlamedOnTheWritersData) {
    ASSERT_NO_FATAL_FAILURE(Download());
    const std::string target = (platform::TempFolder() / "a.MTP").string();
    Control("fault writer=1 kind=usb-fail call=read datakind=0 block=2 count=1");
    const DolvarRun failed = RunDolvar({"-U", "/F" + target});
    Control("clear writer=1");
    EXPECT_EQ(failed.status, 1) << failed.out;
    EXPECT_EQ(failed.out.find("ERR_0027"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("USB communication failed"), std::string::npos) << failed.out;
    const DolvarRun retry = RunDolvar({"-U", "/F" + target});
    EXPECT_EQ(retry.status, 0) << retry.out;
}

// A failure that comes at once is reported as such, not as a time-out; a writer that
// stops answering is still a time-out.
TEST_F(DolvarWriterFaults, AnImmediateUsbFailureIsNotCalledATimeout) {
    ASSERT_NO_FATAL_FAILURE(Download());
    Control("fault writer=1 kind=usb-fail call=cmd cmd=0x05 count=forever"); // the whole-chip Write
    const DolvarRun run = RunDolvar({"-P"});
    Control("clear writer=1");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("USB communication failed"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Timeout"), std::string::npos) << run.out;
}

// A chip that differs from the image the writer holds, read and then uploaded: the
// read refreshes the image's checksum word, so the upload takes what was read.
TEST_F(DolvarWriterFaults, AnUploadAfterReadingAChipTakesWhatWasRead) {
    ASSERT_NO_FATAL_FAILURE(Download());
    ASSERT_EQ(RunDolvar({"-P"}).status, 0);
    Control("chip writer=1 area=0 offset=0x10 hex=A55A0102");
    const DolvarRun read = RunDolvar({"-R"});
    ASSERT_EQ(read.status, 0) << read.out;
    const std::string target = (platform::TempFolder() / "read.MTP").string();
    const DolvarRun upload = RunDolvar({"-U", "/F" + target});
    ASSERT_EQ(upload.status, 0) << upload.out;
    EXPECT_EQ(upload.out.find("ERR_0027"), std::string::npos) << upload.out;
    // The file holds the changed bytes: its checksum differs from the sample's.
    auto checksum = [](const std::string& file) {
        const DolvarRun run = RunDolvar({"-C", "/F" + file, "/R1"});
        const std::size_t at = run.out.find("ROM Checksum");
        return at == std::string::npos ? std::string() : run.out.substr(at);
    };
    const std::string sample = checksum(Sample()), uploaded = checksum(target);
    ASSERT_FALSE(uploaded.empty());
    EXPECT_NE(uploaded, sample);
}

// The device check answers the ID of the IC the downloaded description names; an
// OTP chip's answer carries the bit that says a chip is there, without which the
// window takes the socket for empty.
TEST_F(DolvarWriterFaults, TheDefaultChipIsTheDownloadedIc) {
    EXPECT_NE(Control("state").find("chip id=0x1234"), std::string::npos) << Control("state");
    const struct {
        const char* sample;
        const char* package;
        const char* id;
    } rows[] = {
        {"QZ20M8.MTP", "/K8DIP", "chip id=0x0208"},
        {"QZ12S5.OTP", "/K8DIP", "chip id=0x0525"},
    };
    for (const auto& r : rows) {
        const std::string sample = (platform::ProgramFolder() / "samples" / r.sample).string();
        const DolvarRun run = RunDolvar({"-D", "/F" + sample, r.package});
        ASSERT_EQ(run.status, 0) << r.sample << ": " << run.out << run.err;
        EXPECT_NE(Control("state").find(r.id), std::string::npos) << r.sample << ": " << Control("state");
    }
    // A scenario's chip stays what the scenario says.
    Control("set writer=1 devtype=0x0303");
    ASSERT_NO_FATAL_FAILURE(Download());
    EXPECT_NE(Control("state").find("chip id=0x0303"), std::string::npos) << Control("state");
}

} // namespace
