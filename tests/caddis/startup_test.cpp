// Caddis's start-up: what it needs beside it, what it tells the user when that
// is missing, and the outside components it hands its settings to.
#include "CaddisFixture.h"
#include "caddis/Settings.h"
#include "caddis/Strings.h"
#include "qzcommon/QZCommon.h"
#include "tests/support/named_case.h"

#include <algorithm>
#include <fstream>

namespace caddistest {
namespace {

using quillon_test::PrintTo; // cases show by name in test listings

// The box expected whenever libqzcommon is missing or lacks the entry Caddis needs.
constexpr const char* kNoAppData = "Failed to get directory of AppData(Caddis.dll)";

enum class Setup { NoQzCommon, QzCommonWithoutEntry, Plain, RondureAndQzbin, RondureNoQzbin, NoSection };

// loads is the answer expected from loading; box is the one message box expected, or null when
// none should appear.
struct LoadCase {
    const char* name;
    Setup setup;
    bool loads;
    const char* box; // null: none
};

class Loading : public CaddisTest, public ::testing::WithParamInterface<LoadCase> {};

// Each case sets up a qzbin folder holding caddis.ini and points the fake Rondure's log at a file,
// then changes one neighbour according to its Setup.
TEST_P(Loading, RefusesOrLoadsAsItsNeighboursAllow) {
    const LoadCase& c = GetParam();
    const fs::path log = Root() / "rondure.log";
    const fs::path qzbin = Root() / "qzbin";
    fs::create_directories(qzbin);
    std::ofstream(qzbin / "caddis.ini") << "[x]\n";
    std::map<std::string, std::string> env = {{"RONDURE_FAKE_LOG", log.string()}};
    switch (c.setup) {
    case Setup::NoQzCommon:
        Unlink("libqzcommon.so");
        break;
    case Setup::QzCommonWithoutEntry:
        Link("libqzcommon.so", kTestLib / "libqzcommon_empty.so");
        break;
    case Setup::Plain:
        break;
    case Setup::RondureAndQzbin:
        Link("librondure.so", kTestLib / "librondure_fake.so");
        // The missing folder comes first in the list, and the log expects only the existing
        // folder's file, so the missing entry is passed over.
        env["QZBIN"] = (Root() / "missing").string() + ":" + qzbin.string();
        break;
    case Setup::RondureNoQzbin:
        Link("librondure.so", kTestLib / "librondure_fake.so");
        break;
    case Setup::NoSection:
        // A plain file where the runtime folder should be makes loading fail with the mutex box.
        fs::remove_all(Root() / "run");
        std::ofstream(Root() / "run") << "not a folder";
        break;
    }
    auto peer = Peer(env, "");
    EXPECT_EQ(peer->Ask("load library " + CaddisPath()), c.loads ? "1" : "0");
    // "boxes" answers "0" when none was shown, or "1|" followed by the text of the one box.
    EXPECT_EQ(peer->Ask("boxes"), c.box ? std::string("1|") + c.box : "0");
    std::ifstream in(log);
    // A log that was never written yields an empty string.
    std::string called((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the case with both Rondure and QZBIN passes its settings file to Rondure.
    EXPECT_EQ(called, c.setup == Setup::RondureAndQzbin ? (qzbin / "caddis.ini").string() + "\n" : "");
}

// Each case is listed under its own name.
INSTANTIATE_TEST_SUITE_P(
    Caddis, Loading,
    ::testing::Values(LoadCase{"NoQzCommon", Setup::NoQzCommon, false, kNoAppData},
                      LoadCase{"QzCommonWithoutEntry", Setup::QzCommonWithoutEntry, false, kNoAppData},
                      LoadCase{"Plain", Setup::Plain, true, nullptr},
                      LoadCase{"RondureAndQzbin", Setup::RondureAndQzbin, true, nullptr},
                      LoadCase{"RondureNoQzbin", Setup::RondureNoQzbin, true, nullptr},
                      LoadCase{"NoSection", Setup::NoSection, false, "Unable to create Mutex!"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CaddisTest, APlainDlopenThatCannotStartAnswersZeroAndSaysSoOnce) {
    Unlink("libqzcommon.so");
    auto peer = Peer({}, "dlopen");
    // Every export answers 0, yet the box is shown only once, however many calls follow.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(peer->Ask("lock 0"), "0");
    EXPECT_EQ(peer->Ask("open 0x3A51 0x800C 0").substr(0, 2), "0 ");
    EXPECT_EQ(peer->Ask("vidpid"), "0000 0000");
    EXPECT_EQ(peer->Ask("boxes"), std::string("1|") + kNoAppData);
}

struct LanguageCase {
    const char* name;
    std::map<std::string, std::string> env;
    const char* text;
};

class Language : public CaddisTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(Language, StringFourFollowsTheInterfaceLanguage) {
    fs::remove_all(Root() / "run");
    // Forcing the mutex failure makes Caddis show string four, in whatever language the
    // environment selects.
    std::ofstream(Root() / "run") << "not a folder";
    auto peer = Peer(GetParam().env, "");
    EXPECT_EQ(peer->Ask("load library " + CaddisPath()), "0");
    EXPECT_EQ(peer->Ask("boxes"), std::string("1|") + GetParam().text);
}

// LC_ALL overrides LANG, and LC_MESSAGES comes before LANG.
INSTANTIATE_TEST_SUITE_P(
    Caddis, Language,
    ::testing::Values(LanguageCase{"Chinese", {{"LANG", "zh_CN.UTF-8"}}, "无法创建互斥体！"},
                      LanguageCase{"English", {{"LANG", "C"}}, "Unable to create Mutex!"},
                      LanguageCase{"LcAllFirst",
                                   {{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}},
                                   "Unable to create Mutex!"},
                      LanguageCase{"LcMessagesBeforeLang",
                                   {{"LANG", "C"}, {"LC_MESSAGES", "zh_CN.GB2312"}},
                                   "无法创建互斥体！"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CaddisTest, StringTableInBothLanguages) {
    Set("LANG", fs::path("en_GB.UTF-8"));
    EXPECT_EQ(caddis::LoadCaddisString(7),
              "Cannot set power,because the user target is still on power.\nPlease remove the power first!");
    EXPECT_EQ(caddis::LoadCaddisString(5), "Internal Error: Invaild [ICE_TYPE]");
    // An id with no entry, such as 8, gives an empty string.
    EXPECT_EQ(caddis::LoadCaddisString(8), "");
    std::vector<std::string> english;
    for (int id : {1, 2, 3, 4, 7})
        english.push_back(caddis::LoadCaddisString(id));
    Set("LANG", fs::path("zh_CN.UTF-8"));
    for (int id : {1, 2, 3, 4, 7}) {
        const std::string chinese = caddis::LoadCaddisString(id);
        EXPECT_FALSE(chinese.empty()) << id;
        // Every Chinese string must exist and differ from each English one.
        EXPECT_EQ(std::find(english.begin(), english.end(), chinese), english.end()) << id;
    }
    // Id 6 has no Chinese text, so the English one is returned.
    EXPECT_EQ(caddis::LoadCaddisString(6), "Internal error: GetICEType=%1!X!") << "no translation: English";
}

TEST_F(CaddisTest, SettingsFileInTheEnvironmentsDataFolder) {
    char folder[MAX_PATH];
    ASSERT_TRUE(GetAppDataPath_IDE(folder, 1));
    // The folder lies under XDG_DATA_HOME, which the fixture points at Root()/data, and is created
    // if missing.
    EXPECT_EQ(fs::path(folder), Root() / "data" / "Orvane" / "Tamberlin");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(caddis::SettingsFileIn(folder), Root() / "data" / "Orvane" / "Tamberlin" / "Caddis.ini");
    // A folder that does not fit the caller's 260 characters is refused, not cut.
    Set("XDG_DATA_HOME", Root() / std::string(250, 'd'));
    EXPECT_FALSE(GetAppDataPath_IDE(folder, 1));
    EXPECT_EQ(folder[0], '\0');
}

TEST(CaddisSettings, QzbinListsSplitOnBothSeparators) {
    // ':' and ';' both separate entries, and empty entries are dropped.
    EXPECT_EQ(caddis::SplitFolderList("/a:/b;/c::/d;"), (std::vector<fs::path>{"/a", "/b", "/c", "/d"}));
    EXPECT_TRUE(caddis::SplitFolderList("").empty());
}

// The test entries could point any host's emulator transport elsewhere, and the
// fakes would stand in for real components: neither ships.
TEST_F(CaddisTest, TheProgramFolderHoldsNoTestEntryAndNoTestLibrary) {
    auto peer = Peer();
    // The real entry is exported, but neither test entry is.
    EXPECT_EQ(peer->Ask("has OpenFennick"), "1");
    for (const char* entry : {"CaddisTest_BindEmulator", "CaddisTest_SetDebugSink"})
        EXPECT_EQ(peer->Ask(std::string("has ") + entry), "0") << entry;
    // No file in the program folder may carry a mark of a test build or a fake.
    for (const auto& file : fs::directory_iterator(kBin)) {
        const std::string name = file.path().filename().string();
        for (const char* mark : {"fake", "_empty", "quillontest", "caddis_hooks"})
            EXPECT_EQ(name.find(mark), std::string::npos) << name;
    }
    // The fakes do exist in the test-library folder, which shows the scan looked for them in the
    // right place.
    for (const char* fake : {"librondure_fake.so", "libqzcommon_empty.so"})
        EXPECT_TRUE(fs::exists(kTestLib / fake)) << fake;
}

TEST_F(CaddisTest, RegisteredMessagesAgreeAcrossProcesses) {
    // Started straight from the peer binary, without the fixture's Peer helper.
    auto a = std::make_unique<Child>(std::vector<std::string>{QUILLON_CADDIS_PEER});
    auto b = std::make_unique<Child>(std::vector<std::string>{QUILLON_CADDIS_PEER});
    const std::string first = a->Ask("register CLOSE_LCD_SIM");
    const std::string second = b->Ask("register QuillonOther");
    // Registered ids start at 0xC000 or higher, and different names get different ids.
    EXPECT_GE(std::stoul(first), 0xC000u);
    EXPECT_NE(first, second);
    // The same name in another process, in any letter case, gives back the same id.
    EXPECT_EQ(b->Ask("register close_lcd_sim"), first) << "names compare without case";
    EXPECT_EQ(a->Ask("register QuillonOther"), second);
    EXPECT_EQ(a->Ask("register CLOSE_LCD_SIM"), first);
}

} // namespace
} // namespace caddistest
