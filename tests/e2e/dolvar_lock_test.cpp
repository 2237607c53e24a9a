// Partial lock and Auto's ranges through dolvar against the writer simulator, which
// keeps what a chip keeps: lock bits are only added, a locked page takes no
// programming and gives nothing away, an erase of the chip clears them; and Auto
// programs the ranges its block gives, no more.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace e2e;

class DolvarLock : public WriterChain {
protected:
    std::string LockWords() {
        const std::string state = Control("state");
        std::smatch m;
        return std::regex_search(state, m, std::regex("chip lockwords=(\\S+)")) ? m[1].str() : "?";
    }
    // Whether the chip's code bytes [offset, offset + length) are all blank.
    bool Blank(unsigned offset, unsigned length) {
        const std::string bytes = Control("chip writer=1 area=0 offset=" + std::to_string(offset) +
                                          " length=" + std::to_string(length));
        return bytes.find_first_not_of("F \n") == std::string::npos;
    }
};

// QZ20M8 locks its code in groups of 4 pages (0x400 words) by bits 3-6 of lock word 0.
TEST_F(DolvarLock, LockBitsAddUpAndLockTheirPagesOnly) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    ASSERT_EQ(RunDolvar({"-P"}).status, 0);
    const struct {
        const char* range;
        const char* words;
    } locks[] = {{"/LProgram=0h-3FFh", "0:0008"}, {"/LProgram=400h-7FFh", "0:0018"}};
    for (const auto& l : locks) {
        const DolvarRun run = RunDolvar({"-L", l.range});
        EXPECT_EQ(run.status, 0) << l.range << ":\n" << run.out;
        EXPECT_EQ(LockWords(), l.words) << l.range << "\n" << Control("state");
    }
    EXPECT_NE(Control("state").find("chip locked=0"), std::string::npos) << Control("state");

    // A locked page is neither programmed again nor read.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {{{"-P"}, "Program Error"}, {{"-R"}, "Chip is Locked"}};
    for (const auto& r : refused) {
        const DolvarRun run = RunDolvar(r.args);
        EXPECT_EQ(run.status, 1) << r.args[0] << ":\n" << run.out;
        EXPECT_NE(run.out.find(r.says), std::string::npos) << r.args[0] << ":\n" << run.out;
        EXPECT_EQ(run.out.find("Complete and ok"), std::string::npos) << r.args[0] << ":\n" << run.out;
    }

    // Erasing the chip clears every lock bit; it programs again (from a new download:
    // the refused Read may have left the writer's image half read).
    ASSERT_EQ(RunDolvar({"-E"}).status, 0);
    EXPECT_EQ(LockWords(), "none");
    EXPECT_TRUE(Blank(0, 0x2000));
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const DolvarRun again = RunDolvar({"-P"});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_FALSE(Blank(0, 0x200));
}

// One group locked on an erased chip: a range in the other group programs, one that
// reaches into the locked group is refused and programs nothing.
TEST_F(DolvarLock, ARangeIsRefusedOnlyWhereItReachesALockedPage) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    ASSERT_EQ(RunDolvar({"-L", "/LProgram=400h-7FFh"}).status, 0);
    ASSERT_EQ(LockWords(), "0:0010");
    const DolvarRun into = RunDolvar({"-P", "/PProgram=0h-401h"});
    EXPECT_EQ(into.status, 1) << into.out;
    EXPECT_NE(into.out.find("Program Error"), std::string::npos) << into.out;
    EXPECT_TRUE(Blank(0, 0x2000)) << "a refused range changed the chip";
    const DolvarRun beside = RunDolvar({"-P", "/PProgram=0h-3FEh"});
    EXPECT_EQ(beside.status, 0) << beside.out;
    EXPECT_FALSE(Blank(0, 0x200));
    EXPECT_TRUE(Blank(0x800, 0x1800));
}

// Auto set to program and verify a range (words 0-17Fh, bytes 0-2FFh) programs that
// range and leaves the rest of the code blank.
TEST_F(DolvarLock, AutoProgramsTheRangesItIsGiven) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const DolvarRun set = RunDolvar({"-S", "/P/VProgram=0h-17Fh"});
    ASSERT_EQ(set.status, 0) << set.out;
    const DolvarRun run = RunDolvar({"-A"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(Blank(0, 0x300)) << Control("state");
    EXPECT_TRUE(Blank(0x300, 0x1D00)) << "programmed past the range\n" << Control("state");
}

// Auto set to lock a group sets that group's bit and no other: the chip is not locked
// whole, and Program is refused only for reaching the locked group.
TEST_F(DolvarLock, AutoLocksTheGroupItsBlockNames) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const DolvarRun set = RunDolvar({"-S", "/LProgram=0h-3FFh"});
    ASSERT_EQ(set.status, 0) << set.out;
    const DolvarRun run = RunDolvar({"-A"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(LockWords(), "0:0008") << Control("state");
    EXPECT_NE(Control("state").find("chip locked=0"), std::string::npos) << Control("state");
    const DolvarRun program = RunDolvar({"-P"});
    EXPECT_EQ(program.status, 1) << program.out;
    EXPECT_NE(program.out.find("Program Error"), std::string::npos) << program.out;
    EXPECT_TRUE(Blank(0, 0x2000));
}

} // namespace
