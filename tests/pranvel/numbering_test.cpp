// Writer numbering from WriterSetting.ini: which physical writer answers to which
// number after AdjustWriter, and that every writer stays reachable.
#include "PranvelFixture.h"

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <ostream>
#include <sys/stat.h>

#include "platform/profile.h"
#include "tests/support/named_case.h"

using namespace pranvel;
using namespace pranvel::test;

namespace {

using quillon_test::PrintTo; // cases show by name in test listings

class Numbering : public PranvelTest {
protected:
    // Writers A and B on the bus, found in that order.
    void TwoWriters() {
        AddWriter("id=1.2.3.4");    // A: ID text 1234
        AddWriter("id=12.0.7.255"); // B: ID text 1207255
        ASSERT_EQ(link.ConnectToWriter(), 98);
        a = link.TableEntry(0);
        b = link.TableEntry(1);
    }
    std::vector<Handle> Table() const {
        std::vector<Handle> t;
        for (int i = 0; i < link.GetNumberOfWriter(); ++i)
            t.push_back(link.TableEntry(i));
        return t;
    }
    Handle a = nullptr;
    Handle b = nullptr;
};

struct NumberingCase {
    const char* name;
    const char* settings;
    int result;
    const char* table; // the writers by number afterwards: 'a', 'b', '-' for a number refused
};

class NumberingCases : public Numbering, public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(NumberingCases, TableAfterAdjust) {
    TwoWriters();
    WriteSettings(GetParam().settings);
    EXPECT_EQ(link.AdjustWriter(), GetParam().result);
    std::vector<Handle> expected;
    for (const char* c = GetParam().table; *c != 0; ++c)
        expected.push_back(*c == 'a' ? a : *c == 'b' ? b : nullptr);
    EXPECT_EQ(Table(), expected);
    // The current writer is the first number a writer answers to.
    const int first = static_cast<int>(std::string(GetParam().table).find_first_not_of('-'));
    EXPECT_EQ(link.GetCurrentWriter(), first + 1);
    EXPECT_EQ(link.CurrentHandle(), expected[static_cast<std::size_t>(first)]);
    // A number refused is refused by selection too, and names the ID it waits for.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        EXPECT_EQ(link.SelectWriter(number), expected[i] ? 0 : kUsbError) << number;
        EXPECT_EQ(link.AbsentWriterId(number).empty(), expected[i] != nullptr) << number;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, NumberingCases,
    ::testing::Values(
        NumberingCase{"BothListedReversed", "[Setting]\ncount=2\nWriter1=1207255\nWriter2=1234\n", 1, "ba"},
        NumberingCase{"BothListedInOrder", "[Setting]\ncount=2\nWriter1=1234\nWriter2=1207255\n", 1, "ab"},
        // The listed writer is found second: it takes number 1 and the other one
        // the next number nobody claims, so both stay reachable.
        NumberingCase{"OneListedFoundSecond", "[Setting]\ncount=1\nWriter1=1207255\n", 1, "ba"},
        NumberingCase{"OneListedFoundFirst", "[Setting]\ncount=1\nWriter1=1234\n", 1, "ab"},
        // A listed writer that is absent keeps its number: no other writer answers to it.
        NumberingCase{"FirstListedAbsent", "[Setting]\ncount=2\nWriter1=9999\nWriter2=1234\n", 1, "-ab"},
        NumberingCase{"SecondListedAbsent", "[Setting]\ncount=2\nWriter1=1234\nWriter2=9999\n", 1, "a-b"},
        NumberingCase{"UnknownIds", "[Setting]\ncount=2\nWriter1=1\nWriter2=2\n", 1, "--ab"},
        NumberingCase{"IdListedTwiceMatchesFirstOnly",
                      "[Setting]\ncount=2\nWriter1=1207255\nWriter2=1207255\n", 1, "b-a"},
        // A number the file lists no ID for is free.
        NumberingCase{"MissingKeyIsFree", "[Setting]\ncount=2\nWriter2=1234\n", 1, "ba"},
        NumberingCase{"CountZero", "[Setting]\ncount=0\nWriter1=1207255\n", 0, "ab"},
        NumberingCase{"CountMissing", "[Setting]\nWriter1=1207255\n", 0, "ab"},
        NumberingCase{"CountNotANumber", "[Setting]\ncount=two\nWriter1=1207255\n", 0, "ab"},
        NumberingCase{"CountNegative", "[Setting]\ncount=-3\nWriter1=1207255\n", 0, "ab"},
        NumberingCase{"CountBeyondTheBus", "[Setting]\ncount=40\nWriter1=1207255\nWriter2=1234\n", 1, "ba"},
        NumberingCase{"EmptyFile", "", 0, "ab"}),
    [](const auto& p) { return std::string(p.param.name); });

// Two writers that report the same ID: the first found takes the number listed
// for it, and the other one stays reachable under the next free number.
TEST_F(Numbering, TwoWritersWithOneIdBothKeepANumber) {
    AddWriter("id=1.2.3.4");
    AddWriter("id=1.2.3.4");
    ASSERT_EQ(link.ConnectToWriter(), 98);
    a = link.TableEntry(0);
    b = link.TableEntry(1);
    WriteSettings("[Setting]\ncount=1\nWriter1=1234\n");
    ASSERT_EQ(link.AdjustWriter(), 1);
    EXPECT_EQ(Table(), (std::vector{a, b}));
}

TEST_F(Numbering, MissingFileChangesNothing) {
    TwoWriters();
    link.SetSettingFile(m_settingFile.string() + ".absent");
    EXPECT_EQ(link.AdjustWriter(), 0);
    EXPECT_EQ(Table(), (std::vector{a, b}));
}

TEST_F(Numbering, ReachesEachWriterUnderItsNewNumber) {
    TwoWriters();
    WriteSettings("[Setting]\ncount=2\nWriter1=1207255\nWriter2=1234\n");
    ASSERT_EQ(link.AdjustWriter(), 1);
    EXPECT_EQ(link.SelectWriter(3), kUsbError);

    // A download to writer 1 lands in B, to writer 2 in A.
    const Bytes one(100, 0x11), two(100, 0x22);
    ASSERT_EQ(link.SelectWriter(1), 0);
    ASSERT_EQ(link.Download(6, static_cast<DWORD>(one.size()), one.data(), 0), 0);
    ASSERT_EQ(link.SelectWriter(2), 0);
    ASSERT_EQ(link.Download(6, static_cast<DWORD>(two.size()), two.data(), 0), 0);
    EXPECT_EQ(Writer(2).Stores()[6], one);
    EXPECT_EQ(Writer(1).Stores()[6], two);
}

TEST_F(Numbering, CurrentHandleFollowsTheCurrentNumberNotTheLastWriterAsked) {
    TwoWriters();
    ASSERT_EQ(link.SelectWriter(2), 0);
    WriteSettings("[Setting]\ncount=2\nWriter1=1207255\nWriter2=1234\n");
    ASSERT_EQ(link.AdjustWriter(), 1);
    EXPECT_EQ(link.GetCurrentWriter(), 2);
    EXPECT_EQ(link.CurrentHandle(), a); // writer 2 is now A; B was asked last
}

TEST_F(Numbering, AWriterWhoseInformationCannotBeReadIsSkipped) {
    TwoWriters();
    // A's ID is listed for number 2; B's upload fails. B must not pass for A with the
    // information left over from A's upload.
    WriteSettings("[Setting]\ncount=2\nWriter1=9999\nWriter2=1234\n");
    Arm(2, "kind=usb-fail call=read count=1");
    ASSERT_EQ(link.AdjustWriter(), 1);
    EXPECT_EQ(Table(), (std::vector<Handle>{nullptr, a, b}));
}

TEST_F(Numbering, EveryWriterIsAskedForItsInformation) {
    TwoWriters();
    WriteSettings("[Setting]\ncount=1\nWriter1=1207255\n");
    rec.Clear();
    ASSERT_EQ(link.AdjustWriter(), 1);
    std::vector<Handle> asked;
    for (const auto& c : rec.Calls(CallKind::Cmd))
        if (c.bytes == ToBytes(writer::TransferCommand(false, 15, 312, 0)))
            asked.push_back(c.handle);
    EXPECT_EQ(asked, (std::vector{a, b}));
    EXPECT_TRUE(bus.Violations().empty());
}

TEST_F(Numbering, DisconnectedEntriesAreSkipped) {
    TwoWriters();
    ASSERT_EQ(link.DisConnectWriter(), 0);
    WriteSettings("[Setting]\ncount=2\nWriter1=1207255\nWriter2=1234\n");
    rec.Clear();
    EXPECT_EQ(link.AdjustWriter(), 1);
    EXPECT_TRUE(rec.Calls().empty());
    EXPECT_EQ(link.CurrentHandle(), nullptr);
}

TEST_F(Numbering, SettingFileLiesBesideTheHostProgram) {
    // This test program does not lie beside the libraries: the file is looked for
    // beside the program, not in the libraries' folder.
    const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    ASSERT_NE(program, platform::ProgramFolder());
    Link fresh(rec);
    EXPECT_EQ(fresh.SettingFile().parent_path(), program);
    EXPECT_EQ(fresh.SettingFile().filename(), "WriterSetting.ini");
}

// The file's place in a folder follows every change of the folder, while an
// unchanged folder is not read again. The folder's time is set back by hand: a
// folder changed within the last second is read on every lookup.
TEST(SettingFileLookup, FollowsEveryChangeOfTheFolder) {
    const std::filesystem::path folder = platform::CreateUniqueTempFile("setting-folder");
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    const auto settle = [&](int secondsAgo) {
        const timespec now{::time(nullptr) - secondsAgo, 0};
        const timespec times[2] = {now, now};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    };
    const struct {
        const char* name;
        const char* create; // a file made, or null
        const char* remove; // a file removed, or null
        int secondsAgo;     // the folder's time afterwards (0: left as the change made it)
        const char* found;
    } steps[] = {
        {"none", nullptr, nullptr, 100, "WriterSetting.ini"},
        {"the same, again", nullptr, nullptr, 100, "WriterSetting.ini"},
        {"made, other case", "writersetting.INI", nullptr, 90, "writersetting.INI"},
        {"unchanged", nullptr, nullptr, 90, "writersetting.INI"},
        {"renamed", "WRITERSETTING.ini", "writersetting.INI", 80, "WRITERSETTING.ini"},
        {"removed", nullptr, "WRITERSETTING.ini", 70, "WriterSetting.ini"},
        {"made just now", "writerSetting.ini", nullptr, 0, "writerSetting.ini"},
    };
    for (const auto& step : steps) {
        if (step.create != nullptr)
            std::ofstream(folder / step.create) << "[Setting]\n";
        if (step.remove != nullptr)
            std::filesystem::remove(folder / step.remove);
        if (step.secondsAgo != 0)
            settle(step.secondsAgo);
        EXPECT_EQ(Link::SettingFileIn(folder), folder / step.found) << step.name;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
