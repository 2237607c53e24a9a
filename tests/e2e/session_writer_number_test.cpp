// A console session, or an outside host, that downloaded to writer number N means the
// writer it downloaded to by N, as WriterSetting.ini would list it: two writers of their
// own IDs and no WriterSetting.ini, A downloaded to #1 and B to #2. When writer #1 leaves
// the bus the other writer answers to #1, and the session's Program of #1, or the host's
// stand-alone sequence, is refused with a text that names the writer it downloaded to,
// both chips left as they were, until a new download to #1 takes the writer #1 names
// now. While the writers stay, each number's Program reaches its own chip.
#include "AskedDownload.h"
#include "StepHost.h"

#include <optional>

namespace session_writer_number {
namespace {

using namespace e2e;

constexpr const char* kMovedText =
    "Writer #1 (ID 1234 of this session's download) is not on line under that number !";

class SessionWriterNumber : public TwoWriters {
protected:
    void SetUp() override {
        TwoWriters::SetUp();
        if (HasFatalFailure())
            return;
        ConsoleSession& session = m_session.emplace();
        ASSERT_TRUE(session.Started());
        ASSERT_NE(session.Line("D /F" + SamplePath() + " /K8DIP /W1").find(kDownloadedText),
                  std::string::npos);
        ASSERT_NE(session.Line("D /F" + FileB() + " /K8DIP /W2").find(kDownloadedText), std::string::npos);
    }
    std::string Line(const std::string& line) { return m_session->Line(line); }
    // Started once the simulator runs.
    std::optional<ConsoleSession> m_session;
};

TEST_F(SessionWriterNumber, AnotherWriterUnderTheNumberIsRefusedByName) {
    const std::string first = ChipOf(1);
    const std::string second = ChipOf(2);
    Control("unplug writer=1");
    for (const char* line : {"P /W1", "V /W1"}) {
        const std::string said = Line(line);
        EXPECT_NE(said.find(kMovedText), std::string::npos) << line << ":\n" << said;
        EXPECT_EQ(said.find(kProgrammedText), std::string::npos) << line << ":\n" << said;
    }
    EXPECT_EQ(ChipOf(2), second);
    EXPECT_EQ(ChipOf(1), first);
    // A new download to #1 takes the writer #1 names now.
    EXPECT_NE(Line("D /F" + FileB() + " /K8DIP /W1").find(kDownloadedText), std::string::npos);
    EXPECT_NE(Line("P /W1").find(kProgrammedText), std::string::npos);
    ExpectChipHoldsItsImage(2);
    EXPECT_EQ(ChipOf(1), first);
}

TEST_F(SessionWriterNumber, EachNumbersProgramReachesItsOwnChip) {
    EXPECT_NE(Line("P /W1").find(kProgrammedText), std::string::npos);
    ExpectChipHoldsItsImage(1);
    EXPECT_NE(Line("P /W2").find(kProgrammedText), std::string::npos);
    ExpectChipHoldsItsImage(2);
    EXPECT_NE(ChipCode(1), ChipCode(2)) << "A and B are different files";
}

// The host downloads A to #1 and another process B to #2; the host's sequence runs on
// #1's chip. Once writer #1 has left, the host's sequence meets B's writer under #1 and
// is refused by name, before it changes that writer's programme or chip.
TEST_F(TwoWriters, AHostsSequenceOnANumberThatNamesAnotherWriterIsRefusedByName) {
    StepHost host(platform::TempFolder() / "host", WINAPP_STEPS);
    ASSERT_NE(host.Op("1 0 0 0 0 " + SamplePath()).find("OP1 1"), std::string::npos);
    ASSERT_NE(host.Op("2").find("OP2 1"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(Download(FileB(), "/W2"));
    const std::string ran = host.Op("3 12 0");
    ASSERT_NE(ran.find("OP3 1"), std::string::npos) << ran;
    ExpectChipHoldsItsImage(1);

    const std::string first = ChipOf(1);
    const std::string second = ChipOf(2);
    const std::string programme =
        Control("store writer=2 kind=" + std::to_string(writer::DATA_TYPE_AUTO_COMMAND));
    Control("unplug writer=1");
    const std::string refused = host.Op("3 12 0");
    EXPECT_NE(refused.find("OP3 0"), std::string::npos) << refused;
    EXPECT_NE(refused.find(kMovedText), std::string::npos) << refused;
    EXPECT_EQ(refused.find(kProgrammedText), std::string::npos) << refused;
    EXPECT_EQ(ChipOf(2), second);
    EXPECT_EQ(Control("store writer=2 kind=" + std::to_string(writer::DATA_TYPE_AUTO_COMMAND)), programme);
    EXPECT_EQ(ChipOf(1), first);
}

} // namespace
} // namespace session_writer_number
