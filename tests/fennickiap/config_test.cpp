// fennick.ini as FennickIap reads it, and the message texts looked up in it.
#include "fennickiap/FennickConfig.h"
#include "fennickiap/Messages.h"
#include "tests/support/named_case.h"

#include <gtest/gtest.h>

#include "../support/fennick_images.h"

namespace {

using quillon_test::PrintTo; // cases show by name in test listings

using namespace fennicktest;
using fennickiap::FENNICKID;

// Registered from a static initializer, so PrivateFolders is in place before any test of the
// program runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateFolders);

// A comparable copy of one FENNICKID row. Defaulted == and the PrintTo below let a mismatch show
// every field.
struct Row {
    int type;
    WORD vid;
    WORD pid;
    std::string name;
    std::string name2;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.type << " " << std::hex << r.vid << ":" << r.pid << " '" << r.name << "' '" << r.name2 << "'";
}

std::vector<Row> Rows(const std::vector<FENNICKID>& ids) {
    std::vector<Row> out;
    for (const auto& r : ids)
        out.push_back({r.type, r.wVid, r.wPid, r.name, r.name2});
    return out;
}

struct IniCase {
    const char* name;
    std::string text;
    std::vector<Row> bootLoaders;
    std::vector<Row> adapters;
};

class Ini : public ::testing::TestWithParam<IniCase> {};

TEST_P(Ini, RowsAsTheFileGivesThem) {
    const auto& c = GetParam();
    // Each case writes its own file named after the case, so cases do not overwrite each other's
    // text.
    const fs::path file = PrivateFolders::Root() / (std::string(c.name) + ".ini");
    WriteText(file, c.text);
    fennickiap::FennickTables t;
    ASSERT_TRUE(fennickiap::ReadFennickIni(file, t));
    EXPECT_EQ(Rows(t.bootLoaders), c.bootLoaders);
    EXPECT_EQ(Rows(t.adapters), c.adapters);
}

// Count=2 gives two boot-loader rows though only BL0 exists, and the missing one comes back zeroed
// with type 1. An FN_ID entry holds its pair count, then the pairs, which share the entry's key as
// their type. Names are taken from FN_NAME by running row number: "One, Two" splits into name and
// name2, and " Second , Alias " is trimmed. A missing name reads "unnamed" while an empty one
// stays empty. A pair without a product id gets pid 0, and reading stops at the first empty entry,
// so entry 2 is never read.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ini,
    ::testing::Values(IniCase{"BootLoaderRowMissing",
                              "[BL_ID]\nCount=2\nBL0=3A51,800C\n",
                              {{0, 0x3A51, 0x800C, "", ""}, {1, 0, 0, "", ""}},
                              {}},
                      IniCase{"AdapterRowsByType",
                              "[FN_ID]\n0=2,3A51,800C,3A51,800D\n1=1,3A51,8031\n[FN_NAME]\n0=First\n1=One, "
                              "Two\n2= Second , Alias \n",
                              {},
                              {{0, 0x3A51, 0x800C, "First", ""},
                               {0, 0x3A51, 0x800D, "One", "Two"},
                               {1, 0x3A51, 0x8031, "Second", "Alias"}}},
                      IniCase{"NameMissingOrEmpty",
                              "[FN_ID]\n0=2,3A51,800C,3A51,800D\n[FN_NAME]\n1=\n",
                              {},
                              {{0, 0x3A51, 0x800C, "unnamed", ""}, {0, 0x3A51, 0x800D, "", ""}}},
                      IniCase{
                          "PairWithoutProductId", "[FN_ID]\n0=1,3A51\n", {}, {{0, 0x3A51, 0, "unnamed", ""}}},
                      IniCase{"ReadingStopsAtAnEmptyKey",
                              "[FN_ID]\n0=1,3A51,800C\n1=\n2=1,3A51,8032\n",
                              {},
                              {{0, 0x3A51, 0x800C, "unnamed", ""}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Ini, MissingFileIsRefused) {
    fennickiap::FennickTables t;
    // A missing file makes ReadFennickIni return false.
    EXPECT_FALSE(fennickiap::ReadFennickIni(PrivateFolders::Root() / "none.ini", t));
}

struct TextCase {
    const char* name;
    int codePage;
    int code;
    int category;
    std::string expected;
};

class Texts : public ::testing::TestWithParam<TextCase> {};

TEST_P(Texts, KeyOfTheCodeLookedUpInTheLanguage) {
    const auto& c = GetParam();
    const fs::path file = PrivateFolders::Root() / "texts.ini";
    WriteText(file, "[English]\nIAP_OK=Done!\nFN_ERR0=No adapter!#nPlug one in.\nFUN_ERR6=Locked out\n"
                    "[Traditional Chinese]\nIAP_OK=OK-TC\n");
    fennickiap::Messages m;
    m.SetFile(file);
    m.SetLanguage(c.codePage);
    m.SetShow(0);
    m.Report(c.code, c.category);
    EXPECT_EQ(m.LastText(), c.expected);
    EXPECT_EQ(m.Code(), c.code);
    EXPECT_EQ(m.Category(), c.category);
}

// Code 0 picks IAP_OK under category 4 and FN_ERR0 under category 2, and code 8 under category 0
// picks FUN_ERR6. Code 0 with category 0 gives empty text. A key absent from the file comes back
// as the key itself, and an unknown code gives "Error Code:42". Code page 936 has no section here,
// so keys come back, while 950 reads the Traditional Chinese section.
INSTANTIATE_TEST_SUITE_P(Cases, Texts,
                         ::testing::Values(TextCase{"UpdateSuccess", 1252, 0, 4, "Done!"},
                                           TextCase{"TwoLines", 1252, 0, 2, "No adapter!\nPlug one in."},
                                           TextCase{"LockFailed", 1252, 8, 0, "Locked out"},
                                           TextCase{"AccessCodeZeroIsEmpty", 1252, 0, 0, ""},
                                           TextCase{"MissingKeyIsTheKey", 1252, 5, 4, "IAP_ERR_ERASE"},
                                           TextCase{"UnknownCode", 1252, 42, 4, "Error Code:42"},
                                           TextCase{"NoSuchSectionGivesKeys", 936, 0, 4, "IAP_OK"},
                                           TextCase{"TraditionalChinese", 950, 0, 4, "OK-TC"}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
