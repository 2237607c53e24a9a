// A Read as the writer ends it, through dolvar (one-shot runs and a -CON session)
// against the simulator daemon. A locked chip's Read, which the writer ends before it
// reads anything, leaves the download standing: the next chip's Blank Check, Program,
// Verify and Auto run, and the chip holds the file. A Read that brought a chip's
// content in leaves nothing to program until the file is downloaded again. Read on
// the chip.
#include "AskedDownload.h"
#include "SampleFile.h"

#include <regex>
#include <string>
#include <vector>

namespace writer_seal_read {
namespace {

using namespace e2e;

constexpr const char* kChipLocked = "Chip is Locked";

class WriterSealRead : public AskedDownload {
protected:
    std::string State() { return Control("state"); }
    bool Locked() { return State().find("chip locked=1") != std::string::npos; }
    bool Blank(int area) {
        std::smatch m;
        const std::string state = State();
        const std::regex line("chip area=" + std::to_string(area) + " size=(\\d+) sum=\\S+ blank=(\\d+)");
        return std::regex_search(state, m, line) && m[1] == m[2];
    }
    // The chip holds the sample's code, as the file's bytes give it.
    void ExpectChipHoldsTheSample() { EXPECT_TRUE(ChipHolds(FileCode(SamplePath()))); }

    // A one-shot run that ends "Complete and ok".
    void ExpectDone(const std::vector<std::string>& args) {
        const DolvarRun run = RunDolvar(args);
        EXPECT_EQ(run.status, 0) << args[0] << ":\n" << run.out << run.err;
        EXPECT_NE(run.out.find(kProgrammedText), std::string::npos) << args[0] << ":\n" << run.out;
    }
    // A session's line that ends "Complete and ok".
    static void ExpectDone(ConsoleSession& session, const std::string& line) {
        const std::string said = session.Line(line);
        EXPECT_NE(said.find(kProgrammedText), std::string::npos) << line << ":\n" << said;
    }
};

// The locked chip goes, a blank one comes (the erase unlocks the socket's chip), and
// the download the Read left alone programs it.
TEST_F(WriterSealRead, ALockedChipsReadLeavesTheDownloadForTheNextChip) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    ASSERT_EQ(RunDolvar({"-S", "/P/VProgram"}).status, 0);
    ExpectDone({"-P"});
    ExpectDone({"-L"});
    ASSERT_TRUE(Locked()) << State();
    const std::string store = Control("store writer=1 kind=0 offset=0 length=64");

    const DolvarRun read = RunDolvar({"-R"});
    EXPECT_EQ(read.status, 1) << read.out;
    EXPECT_NE(read.out.find(kChipLocked), std::string::npos) << read.out;
    EXPECT_EQ(Control("store writer=1 kind=0 offset=0 length=64"), store)
        << "the refused Read read something";

    ExpectDone({"-E"});
    ASSERT_FALSE(Locked()) << State();
    ASSERT_TRUE(Blank(0)) << State();
    ExpectDone({"-B"});
    ExpectDone({"-P"});
    ExpectChipHoldsTheSample();
    ExpectDone({"-V"});
    ExpectDone({"-E"});
    ExpectDone({"-A"});
    ExpectChipHoldsTheSample();
}

TEST_F(WriterSealRead, ALockedChipsReadLeavesTheSessionsDownloadForTheNextChip) {
    ConsoleSession session;
    ASSERT_TRUE(session.Started());
    ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP").find(kDownloadedText), std::string::npos);
    ExpectDone(session, "P");
    ExpectDone(session, "L");
    ASSERT_TRUE(Locked()) << State();

    EXPECT_NE(session.Line("R").find(kChipLocked), std::string::npos);
    ExpectDone(session, "E");
    ASSERT_TRUE(Blank(0)) << State();
    for (const char* line : {"B", "P", "V"})
        ExpectDone(session, line);
    ExpectChipHoldsTheSample();
}

// The other side: a Read that ran brings the chip's content in where the download was.
// Every later process's Program, Verify and Blank Check is refused, and so is the
// session's own, until the file comes again.
TEST_F(WriterSealRead, AReadThatBroughtTheChipInLeavesNothingToProgram) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    ExpectDone({"-R"});
    ExpectLaterProcessesRefuse(1);
    EXPECT_TRUE(Blank(0)) << State();

    ConsoleSession session;
    ASSERT_TRUE(session.Started());
    ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP").find(kDownloadedText), std::string::npos);
    ExpectDone(session, "R");
    for (const char* line : {"P", "V"}) {
        const std::string said = session.Line(line);
        EXPECT_EQ(said.find(kProgrammedText), std::string::npos) << line << ":\n" << said;
    }
    EXPECT_TRUE(Blank(0)) << State();
    ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP").find(kDownloadedText), std::string::npos);
    ExpectDone(session, "P");
    ExpectChipHoldsTheSample();
}

} // namespace
} // namespace writer_seal_read
