// Two users' downloads on one writer at once, through dolvar and the simulator as
// processes of their own. A download asked for while another still ran is the last one
// begun, whichever of the two ends first: the earlier one's seal leaves its trace, and
// every user's Program is refused until a download asked after it is sealed. And a
// download during which another one sealed the writer holds a mixture of the two: it
// is not sealed, and the other's seal goes.
#include "AskedDownload.h"
#include "SampleFile.h"
#include "SealBytes.h"
#include "tests/support/writer_marks.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace writer_seal_overlap {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr const char* kWriterTaken =
    "Another download to this writer is running ! Please download the file again once it ends.";
constexpr const char* kSealedMeanwhile =
    "Another download reached the writer during this one ! Please download the file again.";

fs::path Marks() {
    const char* folder = std::getenv("QUILLON_WRITER_MARKS");
    return folder != nullptr ? fs::path(folder) : fs::path();
}

// Whether `done` came true before `running` stopped and within a generous limit (a
// safety net for a hang: the events come in a few seconds).
bool WaitFor(const std::function<bool()>& done, const std::function<bool()>& running) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        if (!running())
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// How many starts `process` holds (their names carry its number): dolvar's own, made
// before it loaded anything, then the operation layer's.
int StartsOf(pid_t process) {
    const std::string number = "." + std::to_string(process) + ".";
    int starts = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Marks(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("starting-") && name.find(number) != std::string::npos)
            ++starts;
    }
    return starts;
}
bool HoldsStartOf(pid_t process) {
    return StartsOf(process) > 0;
}

// While it stands, the processes started find no writer at the simulator's socket.
class NoWriterReachable {
public:
    NoWriterReachable() : m_socket(std::getenv("PINDLE_SIM")) {
        ::setenv("PINDLE_SIM", (platform::TempFolder() / "nobody.sock").c_str(), 1);
    }
    ~NoWriterReachable() { ::setenv("PINDLE_SIM", m_socket.c_str(), 1); }
    NoWriterReachable(const NoWriterReachable&) = delete;
    NoWriterReachable& operator=(const NoWriterReachable&) = delete;

private:
    std::string m_socket;
};

// A download killed once its start stands, before it knew its writer: a dead start. It
// is given no way to the writer: on a busy machine it may run on past its start before
// the kill (to its end, which then leaves a mark for every writer, asked as late), and
// its exchanges must not fall among another download's.
void KillAtItsStart() {
    std::optional<DolvarProcess> later;
    {
        const NoWriterReachable nowhere;
        later.emplace(SampleDownloadArgs(), fs::path(), platform::ProgramFolder() / "dolvar", std::string(),
                      "later");
    }
    WaitFor([&] { return HoldsStartOf(later->Pid()); }, [&] { return later->Running(); });
    later->Signal(SIGKILL);
    later->Finish();
    EXPECT_TRUE(StartsOf(later->Pid()) > 0 || testsupport::HoldsMark(Marks(), "any-writer"))
        << later->Output();
}

class OverlappingDownloads : public AskedDownload {
protected:
    // The first user's download of file B, held by a writer that answers busy once its
    // mark stands (at the read that opens its image), until Release.
    void BeginHeld(const char* fault) {
        Control("trace-clear");
        Control(std::string("fault writer=1 ") + fault);
        m_first.emplace(DownloadOf(FileB()), fs::path(), platform::ProgramFolder() / "dolvar", std::string(),
                        "first");
        ASSERT_TRUE(WaitFor([&] { return Held(); }, [&] { return m_first->Running(); }))
            << "the first download was never held:\n"
            << m_first->Output();
        ASSERT_TRUE(testsupport::HoldsMark(Marks(), "writer-0001"));
    }
    // Whether the writer has answered busy twice at the held exchange.
    bool Held() {
        const std::string trace = Control("trace last=20");
        const std::size_t first = trace.find("< [8] FF ");
        return first != std::string::npos && trace.find("< [8] FF ", first + 1) != std::string::npos;
    }
    DolvarRun Release() {
        Control("clear writer=1");
        return m_first->Finish();
    }
    // Program, Verify and Blank Check of another user of the machine are refused, and
    // the chip is left as it was; then a download asked after all of it is programmed.
    void ExpectRefusedUntilANewDownload() {
        RunAsAnotherUser();
        ExpectLaterProcessesRefuse(1);
        ASSERT_NO_FATAL_FAILURE(Download(SamplePath()));
        ExpectProgramReachesTheChip(1);
        EXPECT_TRUE(ChipHolds(FileCode(SamplePath())));
    }

    std::optional<DolvarProcess> m_first;
};

// How the second user's download, asked for while the first one was held, ends before
// it reaches the writer.
struct LaterEnd {
    const char* name;
    std::function<void()> run;
};
void PrintTo(const LaterEnd& e, std::ostream* out) {
    *out << e.name;
}

class LaterAsked : public OverlappingDownloads, public ::testing::WithParamInterface<LaterEnd> {};

TEST_P(LaterAsked, OutlivesTheEarliersSeal) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    ASSERT_NO_FATAL_FAILURE(BeginHeld("kind=busy poll=op cmd=0x82 datakind=8 count=forever"));
    RunAsAnotherUser();
    GetParam().run();
    const DolvarRun first = Release();
    ASSERT_EQ(first.status, 0) << "the first download ends whole:\n" << first.out << first.err;
    ExpectRefusedUntilANewDownload();
}

INSTANTIATE_TEST_SUITE_P(Ends, LaterAsked,
                         ::testing::Values(
                             // Its machine reaches no writer: its mark stands for every writer.
                             LaterEnd{
                                 "no_writer_reached",
                                 [] {
                                     const DolvarRun run = [] {
                                         const NoWriterReachable nowhere;
                                         return RunDolvar(SampleDownloadArgs());
                                     }();
                                     EXPECT_EQ(run.status, 1) << run.out;
                                     EXPECT_NE(run.out.find("Fail to connect writer!"), std::string::npos)
                                         << run.out;
                                 }},
                             // Killed once its start stands, before it knew its writer: a dead start.
                             LaterEnd{"killed_at_its_start", [] { KillAtItsStart(); }}),
                         [](const auto& p) { return std::string(p.param.name); });

// A download's first moment is dolvar's own start, made before the libraries load: one
// asked for after it, while they loaded, is the later one, though it began before the
// operation layer took the first one's start over.
TEST_F(OverlappingDownloads, ADownloadBegunWhileTheFirstLoadedIsTheLaterOne) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    // Held between its two starts (a run that got past them is stopped and tried again;
    // its dead starts were asked before the one that is sealed at last).
    std::optional<DolvarProcess> first;
    for (int attempt = 0; attempt < 10 && !first; ++attempt) {
        first.emplace(DownloadOf(FileB()), fs::path(), platform::ProgramFolder() / "dolvar", std::string(),
                      "first");
        ASSERT_TRUE(WaitFor([&] { return HoldsStartOf(first->Pid()); }, [&] { return first->Running(); }));
        first->Signal(SIGSTOP);
        if (StartsOf(first->Pid()) != 1) {
            first->Signal(SIGKILL);
            first->Finish();
            first.reset();
        }
    }
    ASSERT_TRUE(first) << "dolvar was never held while it loaded";
    RunAsAnotherUser();
    ASSERT_NO_FATAL_FAILURE(KillAtItsStart());
    first->Signal(SIGCONT);
    const DolvarRun run = first->Finish();
    ASSERT_EQ(run.status, 0) << "the first download ends whole:\n" << run.out << run.err;
    ExpectRefusedUntilANewDownload();
}

// Another download sealed the writer while the first one sent its image (the seal is
// put there as a finished download leaves it): the first is not sealed and says why,
// and the writer is left with no seal at all.
TEST_F(OverlappingDownloads, ADownloadDuringWhichAnotherSealedIsNotSealed) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const std::vector<BYTE> sealed = ParseHexText(Control("store writer=1 kind=8"));
    ASSERT_EQ(sealed.size(), writer::fileinfo::kSize);
    ASSERT_NO_FATAL_FAILURE(BeginHeld("kind=busy poll=op cmd=0x01 datakind=0 count=forever"));
    Control("load writer=1 kind=8 hex=" + HexText(WithTestSeal(sealed)));
    const DolvarRun first = Release();
    EXPECT_EQ(first.status, 1) << first.out << first.err;
    EXPECT_NE((first.out + first.err).find(kSealedMeanwhile), std::string::npos) << first.out << first.err;
    const std::vector<BYTE> after = ParseHexText(Control("store writer=1 kind=8"));
    ASSERT_EQ(after.size(), writer::fileinfo::kSize);
    EXPECT_TRUE(std::all_of(after.begin() + writer::fileinfo::kSealAt,
                            after.begin() + writer::fileinfo::kSealAt + writer::fileinfo::kSealSize,
                            [](BYTE b) { return b == 0; }))
        << "the writer still holds a seal";
    ExpectRefusedUntilANewDownload();
}

// Whether a process waits for the lock of the file `inode` (the kernel lists a waiter
// with an arrow before its lock).
bool SomeoneWaitsFor(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string wanted = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(wanted) != std::string::npos)
            return true;
    return false;
}

// The first user's download is held between two of its exchanges, past its code part,
// while another user's download is asked for: the writer is the first one's until it
// ends, and the second is refused with the text that says so, before it sends anything.
// The first then sends its last parts and is killed before its seal: every user's
// Program is refused until a download asked after all of it. (Held by its own command
// log: it waits for the log's lock before its next exchange.)
TEST_F(OverlappingDownloads, APartSentAfterAnotherAskedKeepsTheWriterRefused) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const fs::path log = platform::LocalAppDataFolder() / "Orvane" / "Quillon" / "UsbCmdLog.TXT";
    // Held at the checksum that ends its code part's exchange, then by the log before its
    // next one.
    ASSERT_NO_FATAL_FAILURE(BeginHeld("kind=busy poll=sum cmd=0x01 datakind=0 count=forever"));
    platform::UniqueFd logLock(::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(logLock.Valid()) << log;
    ASSERT_EQ(::flock(logLock.Get(), LOCK_EX), 0);
    struct stat logFile {};
    ASSERT_EQ(::fstat(logLock.Get(), &logFile), 0);
    Control("clear writer=1");
    ASSERT_TRUE(WaitFor([&] { return SomeoneWaitsFor(logFile.st_ino); }, [&] { return m_first->Running(); }))
        << m_first->Output();
    RunAsAnotherUser();
    const DolvarRun second = RunDolvar(DownloadOf(SamplePath()));
    EXPECT_EQ(second.status, 1) << second.out;
    EXPECT_NE(second.out.find(kWriterTaken), std::string::npos) << second.out;
    // Held again at the read before its seal, once its last parts are sent.
    Control("trace-clear");
    Control("fault writer=1 kind=busy poll=op cmd=0x82 datakind=8 count=forever");
    logLock.Reset();
    ASSERT_TRUE(WaitFor([&] { return Held(); }, [&] { return m_first->Running(); })) << m_first->Output();
    m_first->Signal(SIGKILL);
    EXPECT_EQ(m_first->Finish().signal, SIGKILL);
    Control("clear writer=1");
    ExpectRefusedUntilANewDownload();
}

// Where the kernel does not tell its boot's ID, a mark an earlier boot left (asked later
// in that boot than this one has run yet) is ended by a whole download of this boot: it
// must not keep every Program refused until this boot has run as long. dolvar runs in a
// mount namespace of its own where the ID reads empty; without one the case is skipped.
TEST_F(AskedDownload, AnEarlierBootsMarkEndsWhereTheBootHasNoId) {
    constexpr const char* kHideBootId = "mount --bind /dev/null /proc/sys/kernel/random/boot_id";
    if (std::system((std::string("unshare -m sh -c '") + kHideBootId + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no mount namespace of this case's own";
    const fs::path hidden = platform::TempFolder() / "dolvar-without-boot-id";
    std::ofstream(hidden) << "#!/bin/sh\nexec unshare -m sh -c '" << kHideBootId << " && exec \"$0\" \"$@\"' "
                          << (platform::ProgramFolder() / "dolvar").string() << " \"$@\"\n";
    fs::permissions(hidden, fs::perms::owner_all);
    // Left by earlier boots: one whose ID could not be read either, and one told by the
    // minute it began.
    ASSERT_FALSE(Marks().empty());
    fs::create_directories(Marks());
    for (const char* boot : {"", "m1"})
        ASSERT_TRUE(
            std::ofstream(Marks() / ("writer-0001.99999999999999." + std::string(boot) + ".0badb007")));
    ASSERT_TRUE(testsupport::HoldsMark(Marks(), "writer-0001"));
    DolvarProcess download(DownloadOf(SamplePath()), fs::path(), hidden);
    const DolvarRun run = download.Finish();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(testsupport::HoldsMark(Marks(), "writer-0001"));
    ExpectProgramReachesTheChip(1);
}

// A session's download refused by the console's own checks once its writer was known,
// then another user's download killed at its start (a dead start, asked after it), then
// the session's own whole download: it was asked after the dead start and its seal ends
// it, so the session's Program reaches the chip.
TEST_F(OverlappingDownloads, ASessionsDownloadAfterARefusedOneEndsADeadStartAskedBetween) {
    ConsoleSession session;
    ASSERT_TRUE(session.Started());
    ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP").find("Complete and configure"),
              std::string::npos);
    ASSERT_NE(session.Line("D /F" + SamplePath() + " /KBOGUS").find("invalid package"), std::string::npos);
    RunAsAnotherUser();
    ASSERT_NO_FATAL_FAILURE(KillAtItsStart());
    ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP").find("Complete and configure"),
              std::string::npos);
    EXPECT_NE(session.Line("P").find(kProgrammedText), std::string::npos) << session.Output();
    ExpectChipHoldsItsImage(1);
}

} // namespace
} // namespace writer_seal_overlap
