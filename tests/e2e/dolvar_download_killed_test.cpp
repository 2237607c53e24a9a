// A download killed by SIGKILL, which nobody can answer, at any moment of its start:
// at its first exchange with the writer, while it reads the writer's ID, and once the
// writer's mark stands. The writer holds file A whole; B's download, one-shot or in a
// console session, is held there by a writer that answers busy, and killed. Program,
// Verify and Blank Check of every later process are refused and the chip stays as it
// was, until B is downloaded whole: then its Program reaches the chip. And a download
// still starting in another process holds a Program back until it knows its writer,
// and no longer.
#include "AskedDownload.h"
#include "ProgramFolder.h"
#include "StepHost.h"

#include <signal.h>

#include <chrono>
#include <thread>

namespace download_killed {
namespace {

using namespace e2e;

struct KillPoint {
    const char* name;
    const char* fault; // holds the download there, answering busy
};
void PrintTo(const KillPoint& k, std::ostream* out) {
    *out << k.name;
}

class KilledDownload : public AskedDownload, public ::testing::WithParamInterface<KillPoint> {
protected:
    void Hold() {
        Control("trace-clear");
        Control(std::string("fault writer=1 ") + GetParam().fault);
    }
    // Whether the writer has answered busy twice at the held exchange while `running` says
    // the download still runs.
    template <typename Running> bool WaitUntilHeld(Running running) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline && running()) {
            const std::string trace = Control("trace last=20");
            const std::size_t first = trace.find("< [8] FF ");
            if (first != std::string::npos && trace.find("< [8] FF ", first + 1) != std::string::npos)
                return running();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // A one-shot download of B held at the fault's exchange, and killed there.
    void KillHeldOneShot() {
        Hold();
        DolvarProcess killed(DownloadOf(FileB()));
        ASSERT_TRUE(WaitUntilHeld([&] { return killed.Running(); })) << "the download was never held there";
        killed.Signal(SIGKILL);
        ASSERT_EQ(killed.Finish().signal, SIGKILL);
    }
    // After the kill: every later process refuses until B comes whole.
    void ExpectRefusedUntilSealed(const std::string& chip) {
        Control("clear writer=1");
        ExpectLaterProcessesRefuse(1);
        EXPECT_EQ(ChipOf(1), chip);
        ASSERT_NO_FATAL_FAILURE(Download(FileB()));
        ExpectProgramReachesTheChip(1);
    }
};

TEST_P(KilledDownload, OneShotLeavesLaterProcessesRefusing) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const std::string chip = ChipOf(1);
    ASSERT_NO_FATAL_FAILURE(KillHeldOneShot());
    ExpectRefusedUntilSealed(chip);
}

TEST_P(KilledDownload, InASessionLeavesLaterProcessesRefusing) {
    std::string chip;
    {
        ConsoleSession session;
        ASSERT_TRUE(session.Started());
        ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP").find(kDownloadedText), std::string::npos);
        chip = ChipOf(1);
        Hold();
        ASSERT_TRUE(session.Send("D /F" + FileB() + " /K8DIP"));
        // The session runs B's download while it has said only A's completion.
        const auto downloading = [&] {
            const std::string said = session.Output();
            return said.find(kDownloadedText, said.find(kDownloadedText) + 1) == std::string::npos;
        };
        ASSERT_TRUE(WaitUntilHeld(downloading)) << "the download was never held there:\n" << session.Output();
        session.Signal(SIGKILL);
    }
    ExpectRefusedUntilSealed(chip);
}

// The host asks for its op 2 before it connects: a host killed in the connection's
// first exchange leaves the same doubt as a one-shot download.
TEST_P(KilledDownload, OnAHostLeavesLaterProcessesRefusing) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const std::string chip = ChipOf(1);
    StepHost host(platform::TempFolder() / "host", WINAPP_STEPS);
    ASSERT_NE(host.Op("1 0 0 0 0 " + FileB()).find("OP1 1"), std::string::npos);
    Hold();
    ASSERT_TRUE(host.Send("2"));
    ASSERT_TRUE(WaitUntilHeld([&] { return host.Running(); })) << "the download was never held there";
    host.Signal(SIGKILL);
    ExpectRefusedUntilSealed(chip);
}

// A writer whose ID cannot be read may be the one the killed download marked: its
// Auto is refused as that writer's would be.
TEST_P(KilledDownload, AWriterWhoseIdCannotBeReadIsTakenForTheMarkedOne) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const std::string chip = ChipOf(1);
    ASSERT_NO_FATAL_FAILURE(KillHeldOneShot());
    Control("clear writer=1");
    Control("fault writer=1 kind=usb-fail call=read at=4 count=1");
    const DolvarRun run = RunDolvar({"-A"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.out.find(kProgrammedText), std::string::npos) << run.out;
    EXPECT_EQ(ChipOf(1), chip);
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledDownload,
    ::testing::Values(KillPoint{"first_exchange", "kind=busy poll=status count=forever"},
                      KillPoint{"id_read", "kind=busy poll=op cmd=0x82 datakind=15 count=forever"},
                      KillPoint{"after_the_mark", "kind=busy poll=op cmd=0x82 datakind=8 count=forever"}),
    [](const auto& p) { return std::string(p.param.name); });

// A download counts from dolvar's first moment: one whose libraries never loaded (the
// window-less front end, or the operation layer that would take the download's start
// over, is missing) was asked for all the same, and every later process refuses until a
// download ends sealed.
class EarlyStart : public AskedDownload, public ::testing::WithParamInterface<const char*> {};

TEST_P(EarlyStart, ADownloadWhoseLibrariesNeverLoadedLeavesLaterProcessesRefusing) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const std::string chip = ChipOf(1);
    const fs::path folder = platform::TempFolder() / "no-library";
    ASSERT_FALSE(LinkProgramFolder(folder, GetParam()).empty());
    DolvarProcess broken(DownloadOf(FileB()), {}, folder / "dolvar");
    const DolvarRun run = broken.Finish();
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    ExpectLaterProcessesRefuse(1);
    EXPECT_EQ(ChipOf(1), chip);
    ASSERT_NO_FATAL_FAILURE(Download(FileB()));
    ExpectProgramReachesTheChip(1);
}

INSTANTIATE_TEST_SUITE_P(Missing, EarlyStart, ::testing::Values("libtessaro", "libbrisalt"),
                         [](const auto& p) { return std::string(p.param); });

// This case's process is the other one: it loads the operation layer, as a host does,
// and asks for a download before it knows its writer.
class StartingDownload : public TwoWriters {};

TEST_F(StartingDownload, HoldsAProgramBackUntilItFindsItsWriter) {
    ASSERT_NO_FATAL_FAILURE(Download(SamplePath(), "/W1"));
    ASSERT_NO_FATAL_FAILURE(ConnectOperationLayer());
    const std::string other = ChipOf(2);
    ASSERT_EQ(
        m_funOperate(kFunDownload, writer::DATA_TYPE_DOWNLOAD_ASKED, writer::kWriterNotYetKnown, 0, 0, 0), 0);

    DolvarProcess program({"-P", "/W1"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && program.Running() &&
           program.Output().find("Waiting for another download to find its writer") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(program.Running()) << "the Program did not wait for the download to find its writer:\n"
                                   << program.Finish().out;
    // It finds writer 2: writer 1's Program goes on, to its chip.
    ASSERT_EQ(m_funOperate(kFunDownload, writer::DATA_TYPE_DOWNLOAD_ASKED, 2, 0, 0, 0), 0);
    const DolvarRun run = program.Finish();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(kProgrammedText), std::string::npos) << run.out;
    ExpectChipHoldsItsImage(1);
    EXPECT_EQ(ChipOf(2), other);
}

// A host whose all-in-one refuses its file has named its writer by then: another
// writer's Program goes on at once, without waiting for that host's start.
TEST_F(StartingDownload, AHostsRefusedAllInOneHoldsNoOtherWriterBack) {
    ASSERT_NO_FATAL_FAILURE(Download(FileB(), "/W2"));
    StepHost host(platform::TempFolder() / "host", WINAPP_STEPS);
    const fs::path notes = platform::TempFolder() / "notes.TXT";
    fs::copy_file(SamplePath(), notes);
    const std::string refused = host.Op("4 12 0 0 " + notes.string());
    ASSERT_NE(refused.find("OP4 0"), std::string::npos) << refused;

    DolvarProcess program({"-P", "/W2"});
    const DolvarRun run = program.Finish();
    EXPECT_EQ(run.out.find("Waiting for another download"), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(kProgrammedText), std::string::npos) << run.out;
    ExpectChipHoldsItsImage(2);
}

} // namespace
} // namespace download_killed
