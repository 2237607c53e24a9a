// "Complete and ok" follows what the writer holds, through dolvar and the simulator as
// processes of their own: another process's download between a session's download and
// its Program, a download that fails before it begins, one that breaks off between a
// voice IC's code and its voice data while the writers' numbers move, another user of
// the machine (a home and XDG folders of their own) and another machine on the same
// writer. Every refusal leaves the chip as it was; after every success the chip holds
// the code of the file downloaded last, as the file's bytes give it.
#include "AskedDownload.h"
#include "SampleFile.h"
#include "SealBytes.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>

namespace writer_seal {
namespace {

using namespace e2e;

constexpr const char* kOtherDownload =
    "The writer holds another download than this one ! Please download the file again.";

class WriterSealDolvar : public AskedDownload {
protected:
    bool Blank(int writer, int area) {
        std::smatch m;
        const std::string state = Control("state");
        // The state lists the writers in order, each with its chip's areas.
        const std::size_t at = state.find("[writer " + std::to_string(writer) + "]");
        const std::string part = at == std::string::npos ? state : state.substr(at);
        const std::regex line("chip area=" + std::to_string(area) + " size=(\\d+) sum=\\S+ blank=(\\d+)");
        return std::regex_search(part, m, line) && m[1] == m[2];
    }
    // The chip holds the code of `file`, a programming file of the sample's IC, as the
    // file's bytes give it.
    void ExpectChipHoldsTheFile(const std::string& file) { EXPECT_TRUE(ChipHolds(FileCode(file))) << file; }
    static void ExpectRefusal(const std::string& output, const char* text) {
        EXPECT_NE(output.find(text), std::string::npos) << output;
        EXPECT_EQ(output.find(kProgrammedText), std::string::npos) << output;
    }
    // The chip's first code bytes blank again, so that any byte a refused command wrote
    // there shows.
    void BlankTheChip() { Control("chip writer=1 area=0 offset=0 hex=" + std::string(128, 'F')); }
    bool StillBlank() {
        const std::vector<BYTE> chip = ParseHexText(Control("chip writer=1 area=0 offset=0 length=64"));
        return chip.size() == 64 && std::all_of(chip.begin(), chip.end(), [](BYTE b) { return b == 0xFF; });
    }
};

// ---- another process downloads to the same writer ----------------------------------------------

TEST_F(WriterSealDolvar, ASessionsProgramAfterAnotherProcesssDownloadIsRefused) {
    ConsoleSession session;
    ASSERT_TRUE(session.Started());
    ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP").find("Complete and configure"),
              std::string::npos);
    const DolvarRun other = RunDolvar(DownloadOf(FileB()));
    ASSERT_EQ(other.status, 0) << other.out;
    for (const char* line : {"P", "V", "B"}) {
        SCOPED_TRACE(line);
        ExpectRefusal(session.Line(line), kOtherDownload);
    }
    EXPECT_TRUE(Blank(1, 0)) << Control("state");
    // The session's own download again: its Program reaches the chip.
    ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP").find("Complete and configure"),
              std::string::npos);
    EXPECT_NE(session.Line("P").find(kProgrammedText), std::string::npos);
    ExpectChipHoldsTheFile(SamplePath());
}

// A writer whose seal differs from the session's own in one byte holds another download,
// whichever byte it is; with its own seal back, the same session programs the chip.
class SealDifferingInOneByte : public WriterSealDolvar, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(SealDifferingInOneByte, RefusesTheSessionsProgram) {
    ConsoleSession session;
    ASSERT_TRUE(session.Started());
    ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP").find("Complete and configure"),
              std::string::npos);
    const std::vector<BYTE> own = ParseHexText(Control("store writer=1 kind=8"));
    ASSERT_EQ(own.size(), writer::fileinfo::kSize) << Control("state");
    std::vector<BYTE> other = own;
    other[writer::fileinfo::kSealAt + GetParam()] ^= 0x80;
    Control("load writer=1 kind=8 hex=" + HexText(WithSumsMade(other)));
    ExpectRefusal(session.Line("P"), kOtherDownload);
    EXPECT_TRUE(Blank(1, 0)) << Control("state");
    Control("load writer=1 kind=8 hex=" + HexText(own));
    EXPECT_NE(session.Line("P").find(kProgrammedText), std::string::npos);
    ExpectChipHoldsTheFile(SamplePath());
}

INSTANTIATE_TEST_SUITE_P(Bytes, SealDifferingInOneByte,
                         ::testing::Values(std::size_t{0}, writer::fileinfo::kSealSize - 1),
                         [](const auto& p) { return p.param == 0 ? "first_byte" : "last_byte"; });

// ---- a download that fails before it begins -----------------------------------------------------

struct EarlyFailure {
    const char* name;
    const char* before; // control requests before the failing download
    const char* after;  // and after it
    const char* says;   // what the failing download prints
};
void PrintTo(const EarlyFailure& c, std::ostream* out) {
    *out << c.name;
}
class DownloadThatNeverBegan : public WriterSealDolvar, public ::testing::WithParamInterface<EarlyFailure> {
protected:
    void Do(const char* requests) {
        std::istringstream lines(requests);
        for (std::string line; std::getline(lines, line, ';');)
            Control(line);
    }
};

TEST_P(DownloadThatNeverBegan, LeavesTheEarlierFileUnprogrammable) {
    const EarlyFailure& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    Do(c.before);
    const DolvarRun failed = RunDolvar(DownloadOf(FileB()));
    Do(c.after);
    EXPECT_EQ(failed.status, 1) << failed.out;
    EXPECT_NE(failed.out.find(c.says), std::string::npos) << failed.out;
    for (const char* command : {"-P", "-V"}) {
        const DolvarRun run = RunDolvar({command});
        EXPECT_EQ(run.status, 1) << command << ":\n" << run.out;
        ExpectRefusal(run.out, kNoDownloadText);
    }
    EXPECT_TRUE(Blank(1, 0)) << Control("state");
    const DolvarRun again = RunDolvar(DownloadOf(FileB()));
    ASSERT_EQ(again.status, 0) << again.out;
    const DolvarRun program = RunDolvar({"-P"});
    EXPECT_EQ(program.status, 0) << program.out;
    ExpectChipHoldsTheFile(FileB());
}

TEST_P(DownloadThatNeverBegan, LeavesTheSessionRefusing) {
    const EarlyFailure& c = GetParam();
    ConsoleSession session;
    ASSERT_TRUE(session.Started());
    ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP").find("Complete and configure"),
              std::string::npos);
    ASSERT_NE(session.Line("P").find(kProgrammedText), std::string::npos);
    BlankTheChip();
    Do(c.before);
    const std::string failed = session.Line("D /F" + FileB() + " /K8DIP");
    Do(c.after);
    EXPECT_EQ(failed.find("Complete and configure"), std::string::npos) << failed;
    for (const char* line : {"V", "P"}) {
        SCOPED_TRACE(line);
        ExpectRefusal(session.Line(line), kNoDownloadText);
    }
    EXPECT_TRUE(StillBlank()) << Control("state");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadThatNeverBegan,
    ::testing::Values(EarlyFailure{"writer_unplugged", "unplug writer=1", "plug writer=1", "connect"},
                      EarlyFailure{"status_fails_at_the_second_poll",
                                   "fault writer=1 kind=code poll=status value=0xFE at=2 count=forever",
                                   "clear writer=1", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the mark follows the writer ----------------------------------------------------------------

class WriterSealTwoWriters : public WriterSealDolvar {
protected:
    void SetUp() override {
        WriterSealDolvar::SetUp();
        if (HasFatalFailure())
            return;
        Control("add id=0.0.0.2");
        m_voice = platform::TempFolder() / "QZ64V1.V61";
        std::string code(4096, '\0');
        for (std::size_t i = 0; i < code.size(); ++i)
            code[i] = static_cast<char>(i * 7 + 0x3C);
        std::ofstream(m_voice, std::ios::binary) << code;
    }
    std::vector<std::string> VoiceDownload(const char* writer) const {
        return {"-D", "/F" + m_voice.string(), "/MQZ64V1", "/K8DIP", writer};
    }
    fs::path m_voice;
};

// Writer 1 is off the bus, so writer 2 answers to #1; a voice IC's download to it breaks
// off between its code and its voice data. Once writer 1 is back, writer 2 is #2: the
// refusal follows it there, for another user of the machine too, and another machine
// finds no seal on it. Its voice area stays blank.
TEST_F(WriterSealTwoWriters, ABrokenVoiceDownloadStaysRefusedWhereverTheWriterMoves) {
    Control("unplug writer=1");
    Control("fault writer=2 kind=usb-fail call=cmd datakind=3 count=forever");
    const DolvarRun broken = RunDolvar(VoiceDownload("/W1"));
    Control("clear writer=2");
    ASSERT_NE(broken.status, 0) << broken.out;
    ASSERT_NE(Control("state").find("store kind=0 "), std::string::npos) << "the code never came";
    ExpectRefusal(RunDolvar({"-P", "/W1"}).out, kNoDownloadText);

    Control("plug writer=1");
    const auto refusedEverywhere = [&](const char* who) {
        SCOPED_TRACE(who);
        for (const char* command : {"-P", "-V"}) {
            const DolvarRun run = RunDolvar({command, "/W2"});
            EXPECT_EQ(run.status, 1) << command << ":\n" << run.out;
            ExpectRefusal(run.out, kNoDownloadText);
        }
        EXPECT_TRUE(Blank(2, 0)) << Control("state");
        EXPECT_TRUE(Blank(2, 3)) << Control("state");
    };
    refusedEverywhere("this user");
    RunAsAnotherUser();
    refusedEverywhere("another user");
    RunAsAnotherHost();
    refusedEverywhere("another machine");

    // A whole download to writer 2 is what its chip then gets; writer 1 is not touched.
    const DolvarRun whole = RunDolvar(VoiceDownload("/W2"));
    ASSERT_EQ(whole.status, 0) << whole.out;
    const DolvarRun program = RunDolvar({"-P", "/W2"});
    EXPECT_EQ(program.status, 0) << program.out;
    // A raw image: the chip's code is the file's bytes.
    EXPECT_TRUE(ChipHolds(ReadBytes(m_voice), 2)) << m_voice;
    EXPECT_TRUE(Blank(1, 0)) << Control("state");
}

// A start whose process died before it knew its writer stands for every writer until a
// download asked after it is sealed: a download whose seal never reached its writer (everything else
// did) leaves it standing, and another writer's own download stays refused.
TEST_F(WriterSealTwoWriters, ADeadStartOutlivesADownloadWhoseSealFailed) {
    ASSERT_EQ(RunDolvar(DownloadOf(SamplePath(), "/W2")).status, 0);
    const char* marks = std::getenv("QUILLON_WRITER_MARKS");
    ASSERT_NE(marks, nullptr);
    fs::create_directories(marks);
    // One left before starts carried their moment, and one of an earlier boot of the
    // machine, whose clock then ran further than it has run now.
    ASSERT_TRUE(std::ofstream(fs::path(marks) / "starting-0123456789abcdef01234567").good());
    ASSERT_TRUE(
        std::ofstream(fs::path(marks) / "starting-99999999999999999.0123456789abcdef0123456789abcdef.1."
                                        "0123456789abcdef01234567")
            .good());
    // Writer 1 never held a download: its second file information is the seal.
    Control("fault writer=1 kind=usb-fail call=cmd datakind=8 at=2 count=forever");
    const DolvarRun broken = RunDolvar(DownloadOf(FileB(), "/W1"));
    Control("clear writer=1");
    ASSERT_NE(broken.status, 0) << broken.out;
    const std::vector<BYTE> info = ParseHexText(Control("store writer=1 kind=8"));
    ASSERT_EQ(info.size(), writer::fileinfo::kSize) << "the download broke before its seal";
    for (const char* command : {"-P", "-V"}) {
        const DolvarRun run = RunDolvar({command, "/W2"});
        EXPECT_EQ(run.status, 1) << command << ":\n" << run.out;
        ExpectRefusal(run.out, kNoDownloadText);
    }
    EXPECT_TRUE(Blank(2, 0)) << Control("state");
    // A sealed download ends the dead start: writer 2's own download is programmed again.
    ASSERT_EQ(RunDolvar(DownloadOf(FileB(), "/W1")).status, 0);
    const DolvarRun program = RunDolvar({"-P", "/W2"});
    EXPECT_EQ(program.status, 0) << program.out;
    EXPECT_TRUE(ChipHolds(FileCode(SamplePath()), 2));
}

// A download no writer answered leaves a mark for every writer: every user of the
// machine is refused on the writer, whose own seal still names the earlier download,
// until a download is sealed here again. Another machine did not ask for it.
TEST_F(WriterSealDolvar, ADownloadWithoutAWriterKeepsEveryUserOfTheMachineFromTheOldFile) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    Control("unplug writer=1");
    const DolvarRun failed = RunDolvar(DownloadOf(FileB()));
    Control("plug writer=1");
    ASSERT_EQ(failed.status, 1) << failed.out;
    RunAsAnotherUser();
    const DolvarRun refused = RunDolvar({"-P"});
    EXPECT_EQ(refused.status, 1) << refused.out;
    ExpectRefusal(refused.out, kNoDownloadText);
    EXPECT_TRUE(Blank(1, 0)) << Control("state");

    const char* marks = std::getenv("QUILLON_WRITER_MARKS");
    ASSERT_NE(marks, nullptr);
    const std::string machine = marks;
    RunAsAnotherHost();
    const DolvarRun elsewhere = RunDolvar({"-P"});
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.out;
    ExpectChipHoldsTheFile(SamplePath());

    // Back on this machine: the next sealed download ends the mark for every writer.
    ::setenv("QUILLON_WRITER_MARKS", machine.c_str(), 1);
    BlankTheChip();
    ASSERT_EQ(RunDolvar(DownloadOf(FileB())).status, 0);
    const DolvarRun program = RunDolvar({"-P"});
    EXPECT_EQ(program.status, 0) << program.out;
    ExpectChipHoldsTheFile(FileB());
}

// A download broken after its first exchange left no seal: a machine that never saw
// it refuses the writer as well, whether the download broke before the new description
// (the package area went, the earlier file's description and seal would still be
// there) or in the image.
struct BrokenAfterItsStart {
    const char* name;
    const char* fault;
};
void PrintTo(const BrokenAfterItsStart& c, std::ostream* out) {
    *out << c.name;
}
class DownloadBrokenAfterItsStart : public WriterSealDolvar,
                                    public ::testing::WithParamInterface<BrokenAfterItsStart> {};

TEST_P(DownloadBrokenAfterItsStart, IsRefusedOnAnotherMachine) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    Control(std::string("fault writer=1 ") + GetParam().fault);
    const DolvarRun broken = RunDolvar(DownloadOf(FileB()));
    Control("clear writer=1");
    ASSERT_NE(broken.status, 0) << broken.out;
    RunAsAnotherHost();
    for (const char* command : {"-P", "-V", "-B"}) {
        const DolvarRun run = RunDolvar({command});
        EXPECT_EQ(run.status, 1) << command << ":\n" << run.out;
        ExpectRefusal(run.out, kNoDownloadText);
    }
    EXPECT_TRUE(Blank(1, 0)) << Control("state");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadBrokenAfterItsStart,
    ::testing::Values(BrokenAfterItsStart{"before_the_description",
                                          "kind=usb-fail call=cmd cmd=0x01 datakind=4 count=forever"},
                      BrokenAfterItsStart{"in_the_image",
                                          "kind=usb-fail call=write datakind=0 block=40 count=1"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace writer_seal
