// The mark a Read sets on its writer, against the writer simulator: once the writer
// is seen to end the Read, the mark goes when the Read brought a chip's content in,
// and otherwise the writer's image is marked as it was before (a locked chip's Read
// leaves the download standing, and a download asked for stays in doubt). A Read not
// seen to end keeps its mark. What follows is read on the writer's next Program.
#include "SimFixture.h"
#include "tests/support/writer_marks.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct ReadCase {
    const char* name;
    const char* fault; // armed before the Read ("" for none)
    bool locked;       // the chip in the socket is locked
    bool askedBefore;  // a download was asked for and not sealed before the Read
    int result;        // the Read's
    bool markedAfter;  // the writer's mark stands after it
    int programAfter;  // a Program of a new chip after it (the fault cleared)
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr int kChipLocked = writer::WRITER_ERROR_LOCKED;
constexpr int kReadError = writer::WRITER_ERROR_READ;

const ReadCase kCases[] = {
    {"locked chip", "", true, false, kChipLocked, false, 0},
    {"locked chip after a download asked for", "", true, true, kChipLocked, true, FUN_DATA_NOT_IN_WRITER},
    {"refused at its start", "kind=code poll=op cmd=0x09 value=0x25", false, false, kReadError, false, 0},
    {"refused at its start after a download asked for", "kind=code poll=op cmd=0x09 value=0x25", false, true,
     kReadError, true, FUN_DATA_NOT_IN_WRITER},
    {"failed with nothing read", "kind=code poll=run cmd=0x09 value=0x25", false, false, kReadError, false,
     0},
    {"failed after reading", "kind=code poll=run cmd=0x09 value=0x25;romflag writer=1 value=0x33", false,
     true, kReadError, false, FUN_DATA_NOT_IN_WRITER},
    {"read", "", false, false, 0, false, FUN_DATA_NOT_IN_WRITER},
    {"read after a download asked for", "", false, true, 0, false, FUN_DATA_NOT_IN_WRITER},
    {"given up", "kind=stall poll=run count=forever", false, false, writer::WRITER_NO_ANSWER, true,
     FUN_DATA_NOT_IN_WRITER},
};

class ReadMark : public SimFixture, public ::testing::WithParamInterface<ReadCase> {
protected:
    bool Marked() const { return testsupport::HoldsMark(home.Dir() / "marks", "writer-0001"); }
    // Control requests separated by ';'; a fault without a verb is armed on writer 1.
    void Apply(const std::string& requests) {
        std::size_t from = 0;
        while (from < requests.size()) {
            const std::size_t end = std::min(requests.find(';', from), requests.size());
            const std::string line = requests.substr(from, end - from);
            Control(line.starts_with("kind=") ? "fault writer=1 " + line : line);
            from = end + 1;
        }
    }
};

TEST_P(ReadMark, FollowsWhatTheReadLeftInTheWriter) {
    const ReadCase& c = GetParam();
    std::vector<BYTE> image(0x1000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<BYTE>(i * 7 + 3);
    auto& w = Downloaded({}, 0x1000, image);
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    info.dwROMDataLen = 0x1000;
    if (c.askedBefore) {
        ASSERT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ASKED, 0), 0);
    }
    ASSERT_EQ(Marked(), c.askedBefore);
    w.GetChip().locked = c.locked;
    Apply(c.fault);

    EXPECT_EQ(Run(FUN_READ, 0xFF), c.result);
    EXPECT_EQ(Marked(), c.markedAfter);

    // A new chip: blank, unlocked; the writer as the Read left it.
    Control("clear writer=1");
    w.FinishRun();
    w.GetChip().locked = false;
    w.GetChip().areas[0].assign(0x1000, 0xFF);
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), c.programAfter);
    if (c.programAfter == 0) {
        EXPECT_EQ(w.GetChip().areas[0], image);
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadMark, ::testing::ValuesIn(kCases));

} // namespace
