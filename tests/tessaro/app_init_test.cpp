// Start of the IC list by the application object, on scrambled driver files made
// for each test, and the data shipped in the program folder.
#include "app_fixture.h"

#include "cfgcodec/CfgCodec.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/resources/StringTable.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace tessaro::test {
namespace {

// A body line: name, type code, and zeros for the fields the list does not need.
std::string Body(const std::string& name, int typeCode) {
    std::string line = name + "," + std::to_string(typeCode) + ",0x1234,0x56,0,0x1000";
    for (int field = 6; field < 32; ++field) {
        line += field == 20 ? ",3" : ",0";
    }
    return line;
}

class InitTest : public AppTest {
protected:
    void Ship(const std::string& name, const std::string& text) {
        const auto plain = m_sandbox->Write("src/" + name + ".ini", text);
        ASSERT_EQ(EncodeCfg(plain, m_sandbox->Program() / name), 0);
    }
    // An MCU driver of `bodies` and an other-chip driver holding one memory IC unless `noOtherChip`.
    void ShipDrivers(const std::vector<std::string>& bodies, int version = 7, bool noOtherChip = false) {
        std::string mcu = "[Version]\nVersionCode=" + std::to_string(version) +
                          "\n[Body]\ncount=" + std::to_string(bodies.size()) + "\n";
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            mcu += "body" + std::to_string(i + 1) + "=" + bodies[i] + "\n";
        }
        Ship("DriverMCU_20241212_1200.DRV", mcu);
        Ship("DriverOtherChip_20241212_1200.DRV",
             "[Version]\nVersionCode=7\n[OtherChip]\n" +
                 (noOtherChip ? std::string("count=0\n") : "count=1\nbody1=" + Body("QZ9407", 5) + "\n") +
                 "[ProgSpeed]\nCount=1\n0=Memory,2,1;\n");
    }
    std::string StoredRegistry() const {
        std::ifstream in(platform::registry::UserKeyFile());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(InitTest, BuildsTheIcListAndReadsTheSettings) {
    ShipDrivers({Body("QZ10A", 1), Body("Voice", 0), Body("RF01", 8)});
    m_sandbox->Write("prog/WriterFW/Kestrane_0127.HEX", "x");
    platform::registry::SetString("Tessaro\\Parameter", "OKCount", "4");
    ASSERT_TRUE(app().InitInstance(m_sandbox->Program()));
    EXPECT_EQ(app().m_strDriverPathName, (m_sandbox->Program() / "DriverMCU_20241212_1200.DRV").string());

    ASSERT_EQ(app().Initlize(1, ""), 1);
    ASSERT_NE(app().m_pBodyMap, nullptr);
    EXPECT_EQ(app().m_pBodyMap->GetCount(), 4u); // three MCUs and the other chip
    EXPECT_EQ(app().m_bCLONEROM, 1);
    EXPECT_EQ(app().m_bHasRFID, 1);
    EXPECT_EQ(app().m_bHasVoice, 1);
    EXPECT_EQ(app().m_bHasMemory, 1);
    EXPECT_EQ(app().m_bHasPTimer, 0);
    EXPECT_EQ(app().m_dwProFWVer, 0x127u);
    EXPECT_EQ(app().m_strOtherPathName,
              (m_sandbox->Program() / "DriverOtherChip_20241212_1200.DRV").string());
    EXPECT_EQ(app().m_aryProgSpeed.size(), 1u);
    EXPECT_TRUE(app().RegistryLoaded());
    EXPECT_EQ(app().m_stPC.nOK, 4);
    EXPECT_TRUE(m_boxes.empty());

    // A second start in the same process (the console front end's command 0 for
    // each command) keeps what this process changed since the first.
    app().AddRecentFile("/new.otp");
    app().m_stPC.nOK = 5;
    ASSERT_EQ(app().Initlize(0, ""), 1);
    EXPECT_EQ(app().m_aryMRUList, std::vector<std::string>{"/new.otp"});
    EXPECT_EQ(app().m_stPC.nOK, 5);

    app().ExitInstance();
    EXPECT_TRUE(app().m_aryProgSpeed.empty());
    EXPECT_EQ(platform::registry::GetString("Tessaro\\Parameter", "FailCount"), "0");
}

TEST_F(InitTest, FailedStartReportsAndLeavesTheStoredValuesAlone) {
    const struct {
        const char* name;
        std::vector<std::string> bodies;
        int version;
        bool noOtherChip;
        DWORD callerType;
        std::string text;
    } cases[] = {
        {"outdated driver", {Body("QZ10A", 1)}, 6, false, CALLER_TYPE_UI, "ERR43:Driver is outdated!"},
        {"no IC", {}, 7, true, CALLER_TYPE_UI, "ERR_0030: Find or Load Driver Failed !"},
        {"no IC, console", {}, 7, true, CALLER_TYPE_DOS_CMD, "ERR_0030: Find or Load Driver Failed !"},
    };
    platform::registry::SetString("Tessaro\\Parameter", "OKCount", "9");
    platform::registry::SetString("Tessaro\\Recent File List", "File1", "/mine.otp");
    const std::string stored = StoredRegistry();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        ShipDrivers(c.bodies, c.version, c.noOtherChip);
        CTessaroApp starting;
        _GLOBAL_INFO info{};
        info.dwCallerType = c.callerType;
        starting.InitModule(&info);
        ASSERT_TRUE(starting.InitInstance(m_sandbox->Program()));
        testing::internal::CaptureStdout();
        EXPECT_EQ(starting.Initlize(1, ""), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.callerType == CALLER_TYPE_DOS_CMD) {
            EXPECT_EQ(out, c.text + "\n");
            EXPECT_TRUE(m_boxes.empty());
        } else {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, c.text);
            EXPECT_EQ(m_boxes[0].caption, "Error");
        }
        EXPECT_FALSE(starting.RegistryLoaded());
        starting.ExitInstance();
        EXPECT_EQ(StoredRegistry(), stored);
    }
}

// The firmware tables' newest-file mode follows the driver's version code "X", but
// the same key must read 7 for the IC list: a driver marked "X" is an outdated
// driver, and the start refuses it. With every driver the start accepts, the mode
// stays off.
TEST_F(InitTest, NewestFileModeIsReadFromTheDriverYetNoAcceptedDriverTurnsItOn) {
    const struct {
        const char* code;
        int started;
        int newestMode;
    } cases[] = {{"7", 1, 0}, {"X", 0, 1}, {" x ", 0, 1}, {"7X", 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        m_boxes.clear();
        Ship("DriverMCU_20241212_1200.DRV", std::string("[Version]\nVersionCode=") + c.code +
                                                "\n[Body]\ncount=1\nbody1=" + Body("QZ10A", 1) + "\n");
        Ship("DriverOtherChip_20241212_1200.DRV", "[Version]\nVersionCode=7\n[OtherChip]\ncount=0\n");
        CTessaroApp starting;
        _GLOBAL_INFO info{};
        starting.InitModule(&info);
        ASSERT_TRUE(starting.InitInstance(m_sandbox->Program()));
        CFWManage::m_GetMaxVer = 1 - c.newestMode;
        EXPECT_EQ(starting.Initlize(1, ""), c.started);
        EXPECT_EQ(CFWManage::m_GetMaxVer.load(), c.newestMode);
        if (c.started == 0) {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, "ERR43:Driver is outdated!");
        } else {
            EXPECT_TRUE(m_boxes.empty());
        }
        starting.ExitInstance();
    }
    CFWManage::m_GetMaxVer = 0;
}

std::filesystem::path ShippedProgramFolder() {
    const char* bin = std::getenv("QUILLON_BIN_DIR");
    return bin != nullptr ? std::filesystem::path(bin) : std::filesystem::path();
}

TEST_F(InitTest, ShippedProgramFolderStarts) {
    const auto folder = ShippedProgramFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(app().InitInstance(folder));
    EXPECT_EQ(app().m_strAPName, "Quillon");
    EXPECT_EQ(app().Initlize(1, ""), 1);
    EXPECT_GT(app().m_pBodyMap->GetCount(), 0u);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(InitTest, ShippedLanguagesCoverTheStringTable) {
    app().InitSystemParam(ShippedProgramFolder());
    // The English file maps every message to itself. A missing entry would also
    // come back in English through translation, so read the file itself.
    const std::filesystem::path english = std::filesystem::path(app().m_strLangPath) / "English.lang";
    const std::string missing = "<missing>";
    for (const StringResource& entry : AllStringResources()) {
        const std::string key = LineFeedsToKey(entry.text);
        const std::string trimmed = key.substr(0, key.find_last_not_of(' ') + 1); // as keys are stored
        EXPECT_EQ(GetPrivateProfileString("English.lang", trimmed, missing, english), trimmed) << entry.id;
    }
    app().m_sCurLang = "English.lang";
    EXPECT_EQ(app().LoadLocalString("S_YES"), "&Yes");

    app().m_sCurLang = "Polski.lang";
    EXPECT_EQ(app().LoadLocalString(std::string(LoadStringResource(IDS_ERR_FIND_FILE))),
              "ERR_0003: Nie znaleziono pliku ");
    EXPECT_EQ(app().LoadLocalString(std::string(LoadStringResource(157))),
              "Wersja F/W jest najnowsza !\nCzy mimo to zaktualizować?");
    EXPECT_EQ(app().LoadLocalString("S_CANCEL"), "Anuluj");
    EXPECT_EQ(app().LoadLocalString(std::string(LoadStringResource(IDS_EXPORTED))), "wyeksportowano");
    EXPECT_EQ(app().LoadLocalString(std::string(LoadStringResource(206))),
              "Ta wersja F/W obsługuje tylko wyrażenia \"N+1\" i \"N-1\"!");
}

TEST(StringTable, MessagesCarryTheirIds) {
    // Texts that the application object and the main window show by id.
    const struct {
        int id;
        std::string_view text;
    } cases[] = {
        {9, "ERR_0003: Failed to find "},
        {103, "IC type in opened file or in \"Select IC and Process\""},
        {129, "ERR_0030: Find or Load Driver Failed !"},
        {134, "saved"},
        {135, "save failed !"},
        {136, "exported"},
        {137, "export failed !"},
        // texts that continue after an inner quote are whole
        {143, "Not support expression \"N-1\" and more USD records for this F/W version"},
        {144, "Now only support \"N+1\" and \"N-1\" expression !"},
        {198, "The file contains \"Partial Lock\" , Quillon will do a special treatment."},
        {206, "Only support \"N+1\" and \"N-1\" expression for this F/W version!"},
        {153, "ERR_0039: Invalid F/W ! Please execute \"Menu\\Tool\\FW Update\" firstly !"},
        {160, "This writer cannot support this IC (IC ROM Size is too large)"},
        {204, "This file has been modified by another program.#nDo you want to reload it?"},
        {219, "ERR43:Driver is outdated!"},
        {32872, "Tallow is no support temperature trim"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindStringResource(c.id), c.text) << c.id;
    }
    EXPECT_EQ(FindStringResource(12), std::nullopt);
    EXPECT_EQ(LoadStringResource(12), "");
}

// Each name in the header of message ids carries the start of its text: a name
// given a wrong number would show another message, or none.
TEST(StringIdsTest, EveryNamedIdShowsTheTextItsNameIsFor) {
    std::ifstream header(std::filesystem::path(QUILLON_SOURCE_DIR) / "tessaro/resources/StringIds.h");
    ASSERT_TRUE(header);
    const std::regex row(R"(inline constexpr int (IDS_\w+) = (\d+); +// (.*))");
    int rows = 0;
    for (std::string line; std::getline(header, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row))
            continue;
        ++rows;
        std::string begins = m[3];
        begins = begins.substr(0, begins.find(" ..."));
        const std::string_view text = LoadStringResource(std::stoi(m[2]));
        EXPECT_TRUE(text.starts_with(begins)) << m[1] << " = " << m[2] << " shows \"" << text << '"';
    }
    EXPECT_GT(rows, 60) << "the header's rows were not read";
}

} // namespace
} // namespace tessaro::test
