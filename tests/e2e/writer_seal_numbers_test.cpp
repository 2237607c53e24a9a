// A download's mark and a session's writer number, for writers that cannot be reached
// or named, through dolvar and the simulator daemon, read on the chips and in the
// machine's folder of marks. A download refused because its listed writer is absent
// marks that writer, by the ID WriterSetting.ini gives it, and no other: the writer
// that is on line still programs, the absent one is refused once it is back. A
// session's download to a writer whose ID cannot be read binds its number to no ID:
// that writer is programmed under the number, not refused as another.
#include "AskedDownload.h"
#include "ProgramFolder.h"
#include "SampleFile.h"
#include "tests/support/writer_marks.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace writer_seal_numbers {
namespace {

using namespace e2e;

// The machine's marks (the case's own folder).
fs::path Marks() {
    const char* folder = std::getenv("QUILLON_WRITER_MARKS");
    return folder != nullptr ? fs::path(folder) : fs::path();
}

// Writer 1 of the simulator carries ID 0001, the one added here 0002; WriterSetting.ini
// beside dolvar lists both, and writer 2 is off the bus.
class AbsentListedWriter : public AskedDownload {
protected:
    void SetUp() override {
        AskedDownload::SetUp();
        if (HasFatalFailure())
            return;
        Control("add id=0.0.0.2");
        m_program = platform::TempFolder() / "program";
        LinkProgramFolder(m_program);
        std::ofstream(m_program / "WriterSetting.ini") << "[Setting]\ncount=2\nWriter1=0001\nWriter2=0002\n";
    }
    DolvarRun Run(std::vector<std::string> args) {
        DolvarProcess process(std::move(args), {}, m_program / "dolvar");
        return process.Finish();
    }

    fs::path m_program;
};

TEST_F(AbsentListedWriter, ARefusedDownloadMarksThatWriterAlone) {
    // Writer 2 holds a whole download of the sample before it leaves the bus.
    ASSERT_EQ(Run(DownloadOf(SamplePath(), "/W2")).status, 0);
    ASSERT_EQ(Run(DownloadOf(SamplePath(), "/W1")).status, 0);
    const std::string second = ChipOf(2);
    Control("unplug writer=2");

    const DolvarRun refused = Run(DownloadOf(FileB(), "/W2"));
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("Writer #2 (ID 0002 in WriterSetting.ini) is not on line !"),
              std::string::npos)
        << refused.out;
    EXPECT_TRUE(testsupport::HoldsMark(Marks(), "writer-0002")) << Marks();
    EXPECT_FALSE(testsupport::HoldsMark(Marks(), "any-writer")) << Marks();

    // The writer on line is no writer the refused download was for.
    const DolvarRun program = Run({"-P", "/W1"});
    EXPECT_EQ(program.status, 0) << program.out;
    EXPECT_NE(program.out.find(kProgrammedText), std::string::npos) << program.out;
    ExpectChipHoldsItsImage(1);

    // The absent one, back on the bus with its earlier download, is what it was for.
    Control("plug writer=2");
    const DolvarRun back = Run({"-P", "/W2"});
    EXPECT_EQ(back.status, 1) << back.out;
    ExpectRefused(back.out, "-P /W2");
    EXPECT_EQ(ChipOf(2), second);
}

// Two writers of their own IDs (1234, 5678), no WriterSetting.ini; the second's writer
// information cannot be read, so its ID is not known.
class UnnamedWriter : public TwoWriters {
protected:
    void SetUp() override {
        TwoWriters::SetUp();
        if (HasFatalFailure())
            return;
        Control("fault writer=2 kind=code poll=op datakind=" +
                std::to_string(writer::DATA_TYPE_WRITER_INFORMATION) + " value=0x2A count=forever");
    }
};

TEST_F(UnnamedWriter, ASessionsDownloadToItLeavesTheNumberItsOwn) {
    constexpr const char* kMovedText =
        "Writer #1 (ID 1234 of this session's download) is not on line under that number !";
    ConsoleSession session;
    ASSERT_TRUE(session.Started());
    ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP /W1").find(kDownloadedText), std::string::npos);
    // The unnamed writer answers to #1 once the first has left.
    Control("unplug writer=1");
    EXPECT_NE(session.Line("P /W1").find(kMovedText), std::string::npos);

    ASSERT_NE(session.Line("D /F" + FileB() + " /K8DIP /W1").find(kDownloadedText), std::string::npos);
    for (const char* line : {"P /W1", "V /W1"}) {
        const std::string said = session.Line(line);
        EXPECT_NE(said.find(kProgrammedText), std::string::npos) << line << ":\n" << said;
        EXPECT_EQ(said.find(kMovedText), std::string::npos) << line << ":\n" << said;
    }
    ExpectChipHoldsItsImage(2);
    EXPECT_TRUE(ChipHolds(FileCode(FileB()), 2));
}

} // namespace
} // namespace writer_seal_numbers
