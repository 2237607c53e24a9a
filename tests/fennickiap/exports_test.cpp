// FennickIap's queries and settings against the simulated adapter.
#include "IapFixture.h"
#include "tests/support/named_case.h"

#include "../caddis/Processes.h"

namespace iaptest {
namespace {

using quillon_test::PrintTo; // cases show by name in test listings

// Checks FennickIap's exported entry points through the IapTest fixture and its simulated
// adapters. Tests arrange adapters with Add, or faults with Arm, and then call the api, reading
// the return values, the kept report through Error() and getErrorMsg, and the boxes shown. The
// parameterized suites Identify and Width run one body over a table of rows, and each row's name
// becomes its test name. Two tests do without adapters: one is the plain load check, and the other
// refuses loads whose program folder lacks a neighbour.
TEST(Loaded, ExportsEveryName) {
    HMODULE m = Library();
    ASSERT_NE(m, nullptr) << platform::GetLastLoadError();
    for (const char* name : kExports)
        EXPECT_NE(GetProcAddress(m, name), nullptr) << name;
}

// Refused loads say nothing: no box is asked for.
TEST(Loading, RefusedWithoutItsNeighbours) {
    // Each case pairs a name with a setup that spoils a fresh program folder before the load.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> setup;
    };
    const Case cases[] = {
        {"NoCaddis", [](const fs::path& bin) { fs::remove(bin / "libcaddis.so"); }},
        {"CaddisWithoutAFunction",
         [](const fs::path& bin) {
             fs::remove(bin / "libcaddis.so");
             // A file is present under the Caddis name but is a different library, so the refusal
             // comes from its contents, not from a missing file.
             fs::create_symlink(kBin / "libqzcommon.so", bin / "libcaddis.so");
         }},
        {"NoIni", [](const fs::path& bin) { fs::remove(bin / "fennick.ini"); }},
    };
    std::vector<std::string> shown;
    // The handler records every box text and answers IDOK at once. The previous handler is kept
    // and put back at the end.
    auto previous =
        platform::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
            shown.push_back(text);
            return IDOK;
        });
    for (const auto& c : cases) {
        // Each case gets its own folder, so one case's removal never reaches the next.
        const fs::path bin = MakeProgramFolder(std::string("refused-") + c.name);
        c.setup(bin);
        EXPECT_EQ(LoadLibrary((bin / "libfennickiap.so").string()), nullptr) << c.name;
        EXPECT_TRUE(platform::LastLoadRefused()) << c.name;
    }
    // None of the three refused loads may have asked for a box.
    EXPECT_TRUE(shown.empty());
    platform::SetMessageBoxHandler(previous);
}

using Exports = IapTest;

TEST_F(Exports, SettingsWithoutDeviceTraffic) {
    Add(Type0(false));
    // With 0 as the first argument the answer follows the current application id. It is 0 here and
    // 1 once setAPID switches to 0x8030 below.
    EXPECT_EQ(api.getFennickTypeEx(0, 0x800C), 0);
    EXPECT_EQ(api.getFennickTypeEx(0x8030, 0x3A51), 1);
    // A pair that is not known gives -1, apart from the 0 and 1 of the known models.
    EXPECT_EQ(api.getFennickTypeEx(0x1234, 0x3A51), -1);
    // Setting an unknown pair returns 0, and getAPID below shows the current id still at
    // 0x800C/0x3A51.
    EXPECT_EQ(api.setAPID(0x1234, 0x3A51), 0);
    WORD pid = 0, vid = 0;
    EXPECT_EQ(api.getAPID(&pid, &vid), "Fennick One");
    EXPECT_EQ(pid, 0x800C);
    EXPECT_EQ(vid, 0x3A51);
    EXPECT_EQ(api.setAPID(0x8030, 0x3A51), 1);
    EXPECT_EQ(api.getFennickTypeEx(0, 0x800C), 1); // the current application id now
    EXPECT_EQ(api.getAPID(&pid, &vid), "Fennick Pro");
    EXPECT_EQ(api.getCurrentConnectName2(0x1234, 0x3A51), "None");
    // With an adapter added, none of these settings and queries may put a frame on the bus.
    EXPECT_EQ(Frames(), 0u);
}

TEST_F(Exports, LanguagesBySectionAndShowMsg) {
    // Reports raise no box after showMsg(0), which the empty boxes check at the end confirms.
    api.showMsg(0);
    struct Case {
        int codePage;
        const char* section;
    };
    for (const auto& c :
         {Case{936, "Simplified Chinese"}, Case{950, "Traditional Chinese"}, Case{1252, "English"}}) {
        api.setLang(c.codePage);
        Bus();
        WORD kind = 9;
        // No adapter was added, so the query finds none and returns 0, leaving the FN_ERR0 text of
        // the section chosen by setLang.
        EXPECT_EQ(api.getFennickType(&kind), 0);
        EXPECT_EQ(api.getErrorMsg(), IniText("FN_ERR0", c.section)) << c.section;
    }
    EXPECT_TRUE(boxes.empty());
    // Two lines from "#n".
    EXPECT_NE(api.getErrorMsg().find('\n'), std::string::npos);
}

// One row gives the expected answer of every query for one arranged bus, in the order the test
// asks them.
struct Setup {
    const char* name;
    std::function<void(IapTest&)> arrange;
    int typeResult;
    WORD kind;
    std::pair<int, int> report; // (-1, -1): none
    int isBootloader;           // IsBootloader(0x800C, 0x3A51)
    int isInBootloader;
    int productMatch; // ProductMatch(0x3A51, 0x800C)
    int answered;
    int productMatch2;
    int connectIndex;
    const char* connectName;
};

// Runs the same query sequence once per Setup row.
class Identify : public IapTest, public ::testing::WithParamInterface<Setup> {};

TEST_P(Identify, EveryQueryOverOneSetup) {
    const auto& c = GetParam();
    api.showMsg(0);
    c.arrange(*this);
    Bus();
    // kind starts at 99, a value no row expects, so a query that never writes it fails the check.
    WORD kind = 99;
    EXPECT_EQ(api.getFennickType(&kind), c.typeResult);
    EXPECT_EQ(kind, c.kind);
    // Only rows with a non-negative first value check the report. The two rows with an adapter
    // that answers use (-1, -1).
    if (c.report.first >= 0) {
        EXPECT_EQ(Error(), c.report);
        EXPECT_FALSE(api.getErrorMsg().empty());
    }
    EXPECT_EQ(api.isBootloader(0x800C, 0x3A51), c.isBootloader);
    EXPECT_EQ(api.isInBootloader(), c.isInBootloader);
    int answered = -1;
    EXPECT_EQ(api.productMatch(0x3A51, 0x800C, &answered), c.productMatch);
    EXPECT_EQ(answered, c.answered);
    WORD vid = 1, pid = 1;
    const WORD list[] = {0x800C, 0};
    EXPECT_EQ(api.productMatch2(&vid, &pid, list), c.productMatch2);
    int index = 99;
    // getCurrentConnect returns 1 in every row, even NothingPresent, where the outcome shows only
    // in index (-2).
    EXPECT_EQ(api.getCurrentConnect(&index), 1);
    EXPECT_EQ(index, c.connectIndex);
    EXPECT_EQ(api.getCurrentConnectName(), c.connectName);
}

const Setup kSetups[] = {
    {"ApplicationAtTheCurrentId",
     [](IapTest& t) { t.Add(Type0(false)); },
     1,
     3,
     {-1, -1},
     0,
     0,
     1,
     1,
     1,
     0,
     "Fennick One"},
    {"BootLoaderWaiting",
     [](IapTest& t) { t.Add(Type0(true)); },
     1,
     2,
     {-1, -1},
     1,
     1,
     0,
     1,
     1,
     -1,
     "Bootloader"},
    {"NothingPresent", [](IapTest&) {}, 0, 0, {0, 2}, 0, 0, 0, 0, 0, -2, "None"},
    {"InfoUnanswered",
     [](IapTest& t) {
         t.Add(Type0(false));
         // The adapter is present but the fault leaves a query unanswered. This gives kind 1 and
         // report (1, 2) instead of NothingPresent's kind 0 and (0, 2).
         t.Arm(1, "kind=no-reply call=feature cmd=0x31 count=0");
     },
     0,
     1,
     {1, 2},
     0,
     0,
     0,
     1,
     1,
     -2,
     "None"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Identify, ::testing::ValuesIn(kSetups),
                         [](const auto& p) { return std::string(p.param.name); });

// A report's box is shown once the export has let go of the adapter lock: another
// program can take it while the box waits for its click.
TEST_F(Exports, BoxWaitsUntilTheLockIsFree) {
    Bus();
    // A child process acts as a second program that wants the same adapter lock.
    caddistest::Child peer({QUILLON_CADDIS_PEER});
    ASSERT_EQ(peer.Ask("load library " + (PrivateFolders::Root() / "bin" / "libcaddis.so").string()), "1");
    std::string peerLock;
    // Runs while the box is up. The peer takes lock 0 and releases it, so peerLock records whether
    // the lock was free at that moment.
    onBox = [&] {
        peerLock = peer.Ask("lock 0");
        peer.Ask("unlock");
    };
    WORD kind = 0;
    EXPECT_EQ(api.getFennickType(&kind), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], IniText("FN_ERR0"));
    // "1" shows the export let go of the lock before it showed the box.
    EXPECT_EQ(peerLock, "1");
}

TEST_F(Exports, QueriesWithoutSimulatorOrDevice) {
    api.showMsg(0);
    int answered = -1;
    // With no adapter added, productMatch still writes 0 through answered rather than leaving -1.
    EXPECT_EQ(api.productMatch(0x3A51, 0x800C, &answered), 0);
    EXPECT_EQ(answered, 0);
}

} // namespace
} // namespace iaptest

namespace iaptest {
namespace {

struct WidthCase {
    const char* name;
    std::function<void(IapTest&)> arrange;
    int result;
};

class Width : public IapTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(Width, Is32BitByTheFirstRowThatOpens) {
    GetParam().arrange(*this);
    Bus();
    // Only the Type1 row gives 1. Type0 and an empty bus both give 0.
    EXPECT_EQ(api.is32Bit(), GetParam().result);
}

const WidthCase kWidths[] = {
    {"Type0", [](IapTest& t) { t.Add(Type0(false)); }, 0},
    {"Type1", [](IapTest& t) { t.Add(Type1(false)); }, 1},
    {"Nothing", [](IapTest&) {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, Width, ::testing::ValuesIn(kWidths),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace iaptest
