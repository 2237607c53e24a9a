// Packages and pin words, the slave chip's packages, the DIP adapter numbering and
// the package offsets published for the main application.
#include "lathom/AreaInfo.h"
#include "lathom/Errors.h"
#include "lathom/PackageArea.h"
#include "lathom/TextUtil.h"
#include "pkg_fixture.h"
#include "tests/support/child_process.h"
#include "writer/protocol/AreaLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace lathom;
using lathom_test::HostFolderTest;
using lathom_test::LeWords;
using Words = std::vector<std::uint16_t>;

std::uint32_t LE(const std::vector<std::uint8_t>& b, std::size_t off, std::size_t len) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < len; ++i)
        v |= static_cast<std::uint32_t>(b[off + i]) << (8 * i);
    return v;
}

std::vector<std::uint8_t> BuildAsic(CAreaInfo& area, std::size_t packIndex) {
    SetSelectedPackOffset(area, packIndex);
    area.UpdateCheckSums();
    AreaBuffers buffers;
    EXPECT_EQ(area.BuildAreaData(buffers), kOk);
    return buffers.asic;
}

Words PinWords(const CAreaInfo& area, std::size_t packIndex) {
    const auto pins = area.GetNewPinDef(packIndex);
    Words out;
    for (std::size_t i = 0; i < pins.size(); i += 2)
        if (pins[i] || pins[i + 1])
            out.push_back(static_cast<std::uint16_t>(pins[i] | (pins[i + 1] << 8)));
    return out;
}

class PackageAreaTest : public HostFolderTest {
protected:
    void SetUp() override {
        HostFolderTest::SetUp();
        area.ResetAreas();
    }
    // A plain INI with the given pin tables, read the way the parser reads the decoded driver.
    std::filesystem::path Ini(const std::string& text) { return WritePlain("driver.ini", text); }

    CAreaInfo area;
};

TEST_F(PackageAreaTest, OnePackageAreaLayout) {
    const auto ini = Ini("[PinConfigTable]\nconfig3=x,ICP-8,0x12,500,1,2,0xFF00,3\n");
    ASSERT_EQ(ParsePinConfig(area, "1,3", ini, false, false), kOk);
    const auto asic = BuildAsic(area, 0);

    ASSERT_EQ(asic.size(), 274u);
    EXPECT_EQ(LE(asic, 0, 2), 274u); // ASICSize
    EXPECT_EQ(asic[2], 1);           // PackageNum
    EXPECT_EQ(LE(asic, 3, 2), 16u);  // SelectedPackOffset
    const std::size_t p = 16;
    EXPECT_EQ(asic[p + 0], 4);              // ASICFlag: ICP package
    EXPECT_EQ(LE(asic, p + 1, 2), 0x0012u); // SocketID
    EXPECT_EQ(LE(asic, p + 3, 4), 500u);    // SocketLifeCount
    EXPECT_STREQ(reinterpret_cast<const char*>(&asic[p + 7]), "ICP-8");
    EXPECT_TRUE(std::all_of(&asic[p + 23], &asic[p + 121], [](auto b) { return b == 0; })); // OldPinDef
    EXPECT_EQ(PinWords(area, 0), (Words{0x0041, 0x0042, 0x2043}));
    EXPECT_EQ(LE(asic, p + 219, 4), 0x04811E80u);
    EXPECT_EQ(LE(asic, p + 223, 4), 0x0F83E082u);
    EXPECT_EQ(LE(asic, p + 227, 2), 0xC090u);
    EXPECT_EQ(LE(asic, p + 229, 2), 0x9100u);
    // The whole area, check sum included, sums to 0 modulo 0x10000.
    const std::uint32_t sum = std::accumulate(asic.begin(), asic.end() - 2, 0u) + LE(asic, 272, 2);
    EXPECT_EQ(sum & 0xFFFF, 0u);

    // A package index equal to PackageNum falls back to the first package.
    EXPECT_EQ(LE(BuildAsic(area, 1), 3, 2), 16u);
}

TEST_F(PackageAreaTest, PinListsToWords) {
    struct Case {
        const char* list;
        PinRules rules;
        int code;
        Words words;
    };
    const Case cases[] = {
        {"1,2,0xFF00,3", PinRules::Driver, kOk, {0x0041, 0x0042, 0x2043}},
        {"0xFE00,5,6,7", PinRules::Driver, kOk, {0x3045, 0xC046, 0xC447}},
        {"0xFE00,1,,2", PinRules::Driver, kOk, {0x3041, 0xC442}}, // an empty token counts in the group
        {"0xFE00,,1,2", PinRules::Driver, kOk, {0xC041, 0xC442}}, // no first pin: the group starts at once
        {"0xFD00,7,0xFF00,8", PinRules::Driver, kOk, {0x1447, 0x2048}},
        {"0xFB00,1,2", PinRules::Driver, kOk, {0x0041, 0x2442}},           // fresh pin after 0xFB00
        {"1,0xFB00,1,2", PinRules::Driver, kOk, {0x0041, 0x2441, 0x3042}}, // pending pin already used
        {"0,48", PinRules::Driver, kOk, {0x0040, 0x0070}},
        {"1,49", PinRules::Driver, kBadPinConfigTable, {}},
        {"0xFE00,0xFF00", PinRules::Driver, kBadPinConfigTable, {}},
        {"0xFE00,1,2,3", PinRules::Slave, kOk, {0x3041, 0xC042, 0xC443}},
        {"0xFB00,1,2", PinRules::Slave, kOk, {0x3041, 0x3042}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        bool fresh = false;
        Words words;
        EXPECT_EQ(PinListToWords(c.list, c.rules, fresh, words), c.code);
        if (c.code == kOk) {
            EXPECT_EQ(words, c.words);
        }
    }

    // The group's high bytes run out after 14 pins.
    std::string group = "0xFE00,0";
    for (int pin = 1; pin <= 15; ++pin)
        group += "," + std::to_string(pin);
    bool fresh = false;
    Words words;
    ASSERT_EQ(PinListToWords(group, PinRules::Driver, fresh, words), kOk);
    EXPECT_EQ(words[11], 0xEA4Bu); // H[10]: 0xEA, not 0xCA
    EXPECT_EQ(words[15], 0x004Fu); // H[14] = 0
}

TEST_F(PackageAreaTest, FortyNineWordsFitAndFiftyAreRefused) {
    for (const int count : {49, 50}) {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += (i ? "," : "") + std::to_string(i % 49);
        bool fresh = false;
        Words words;
        EXPECT_EQ(PinListToWords(list, PinRules::Driver, fresh, words),
                  count == 49 ? kOk : kBadPinConfigTable)
            << count;
    }
}

TEST_F(PackageAreaTest, FreshFlagLastsForTheWholeList) {
    // The second package would read 0x2441, 0x3042 on its own; the first package's
    // fresh pin carries over.
    const auto ini = Ini("[PinConfigTable]\nconfig1=0,A,1,0,0xFB00,1\nconfig2=0,B,2,0,1,0xFB00,1,2\n");
    ASSERT_EQ(ParsePinConfig(area, "2,1,2", ini, false, false), kOk);
    EXPECT_EQ(PinWords(area, 0), (Words{0x0041}));
    EXPECT_EQ(PinWords(area, 1), (Words{0x0041, 0x0041, 0x2442}));
}

TEST_F(PackageAreaTest, ListErrors) {
    const auto ini = Ini("[PinConfigTable]\nconfig1=0,A,1,0,1,2\nconfig2=0,B,2,0,1,49\n");
    struct Case {
        const char* list;
        int code;
    };
    const Case cases[] = {
        {"", kBadBodyPinConfig},
        {"  ", kBadBodyPinConfig},
        {"1,5", kBadPinConfigTable},
        {"2,1", kBadPinConfigTable},
        {"1,2", kBadPinConfigTable},
        {"256,1", kBadBodyPinConfig},
        {"0", kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(ParsePinConfig(area, c.list, ini, false, false), c.code);
    }
    EXPECT_EQ(CodeText(kBadBodyPinConfig), "Lathom_ERR_0019: Part of BodyPinConfig in INI is incorrect");
    EXPECT_EQ(CodeText(kBadPinConfigTable), "Lathom_ERR_0020: Part of PinConfigTable in INI is incorrect");
}

TEST_F(PackageAreaTest, PackageNamesAndFlags) {
    const auto ini = Ini("[PinConfigTable]\n"
                         "config1=0,dice-20,1,0,1\n"
                         "config2=0,ICPX,2,0,1\n"
                         "config3=0,8DIP,3,0,1\n"
                         "config4=0,A-VERY-LONG-PACKAGE-NAME,4,0,1\n");
    ASSERT_EQ(ParsePinConfig(area, "4,1,2,3,4", ini, false, false), kOk);
    EXPECT_EQ(area.PackageCount(), 4u);
    EXPECT_EQ(area.GetAsicFlag(0), 4);
    EXPECT_EQ(area.GetAsicFlag(1), 4);
    EXPECT_EQ(area.GetAsicFlag(2), 0);
    const auto name = area.GetAsicData("4_", "PackageName");
    ASSERT_TRUE(name);
    EXPECT_EQ(std::string(name->begin(), name->end()), "A-VERY-LONG-PACK");
}

TEST_F(PackageAreaTest, MultiIcAndLdoTables) {
    const auto ini =
        Ini("[PinConfigTable]\nconfig1=0,PLAIN,1,0,1\n"
            "[LDOPinConfigTable]\nconfig1=0,LDO,2,0,2\n"
            "[PinConfigTableForMultiICProgram]\ncount=2\nconfig1=0,M1,3,0,3\nconfig2=0,M2,4,0,4\n");
    ASSERT_EQ(ParsePinConfig(area, "1,1", ini, false, true), kOk);
    EXPECT_EQ(PinWords(area, 0), (Words{0x0042}));
    // Multi-IC: the section's own count and configurations 1..count, whatever the list says.
    ASSERT_EQ(ParsePinConfig(area, "1,7", ini, true, false), kOk);
    ASSERT_EQ(area.PackageCount(), 2u);
    EXPECT_EQ(PinWords(area, 1), (Words{0x0044}));
}

// ---- the slave chip of a system-in-package IC ----

constexpr const char* kSipText = "[SlaveICPinConfig]\n"
                                 "SLV=2,3,7\n"
                                 "BADSLV=1,9\n"
                                 "[SlaveIC PinConfigTable]\n"
                                 "config3=0,20SSOP-S,0x103,0,1,2,3\n"
                                 "config7=0,ICP-S,0x107,0,0xFE00,1,2,3\n";

TEST_F(PackageAreaTest, SlavePinsComeFromTheSipFile) {
    WriteScrambled("SIP/SIP.drv", kSipText);
    ASSERT_EQ(ParseSipPinConfig(area, "SLV", Host()), kOk);
    ASSERT_EQ(area.PackageCount(), 2u);
    EXPECT_EQ(PinWords(area, 0), (Words{0x0041, 0x0042, 0x0043}));
    EXPECT_EQ(PinWords(area, 1), (Words{0x3041, 0xC042, 0xC443}));
    EXPECT_EQ(area.GetAsicFlag(1), 4);
    ExpectNoTempLeft();
}

TEST_F(PackageAreaTest, SlaveErrorsLeaveNoDecodedCopy) {
    EXPECT_EQ(ParseSipPinConfig(area, "SLV", Host()), kBadBodyPinConfig); // no SIP file
    WriteScrambled("SIP/SIP.drv", kSipText);
    EXPECT_EQ(ParseSipPinConfig(area, "NOSUCH", Host()), kBadBodyPinConfig);
    EXPECT_EQ(ParseSipPinConfig(area, "BADSLV", Host()), kBadPinConfigTable);
    // A damaged file fails the decoding half-way: its partial copy goes too.
    auto sip = Host() / "SIP" / "SIP.drv";
    std::filesystem::resize_file(sip, std::filesystem::file_size(sip) - 3);
    EXPECT_EQ(ParseSipPinConfig(area, "SLV", Host()), kBadBodyPinConfig);
    ExpectNoTempLeft();
}

TEST_F(PackageAreaTest, PackOffsetsPublishedOnlyForASlave) {
    const auto ini = Ini("[PinConfigTable]\nconfig1=0,A,1,0,1\nconfig2=0,B,2,0,2\n");
    ASSERT_EQ(ParsePinConfig(area, "2,1,2", ini, false, false), kOk);
    const auto com = platform::GetTempIniPath("~SIP_COM");

    SetSlave(false);
    PublishPackOffsets(BuildAsic(area, 0));
    EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "Pack", "none", com), "none");
    EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "ASIC_PACK_OFFSET", "none", com), "none");

    SetSlave(true);
    PublishPackOffsets(BuildAsic(area, 0));
    EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "Pack", "", com), "0x10,0x110");
    EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "ASIC_PACK_OFFSET", "", com), "0x3,0x2,0x10");
    PublishPackOffsets(BuildAsic(area, 1));
    EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "ASIC_PACK_OFFSET", "", com), "0x3,0x2,0x110");

    // The reader's side: the second package's offset written into the slave's area
    // at the published position and width.
    std::vector<std::uint8_t> slaveArea(20, 0);
    std::string pack = GetPrivateProfileString("SIP_COMMON", "Pack", "", com);
    const std::uint32_t second = String2Data(pack.substr(pack.find(',') + 1));
    slaveArea[3] = static_cast<std::uint8_t>(second);
    slaveArea[4] = static_cast<std::uint8_t>(second >> 8);
    EXPECT_EQ(slaveArea[3], 0x10);
    EXPECT_EQ(slaveArea[4], 0x01);
}

TEST_F(PackageAreaTest, SlaveFlagOfAnotherProcessIsNotSeen) {
    // A console run beside the main window marks its own slave; this process's
    // shared file must not see it, nor the other way round.
    SetSlave(false);
    quillon_test::ChildProcess child = quillon_test::ChildProcess::Run([&] {
        const bool before = SlaveSelected();
        SetSlave(true);
        const bool after = SlaveSelected();
        std::error_code ec;
        std::filesystem::remove_all(platform::TempFolder(), ec); // _exit skips the clean-up at exit
        return !before && after ? 0 : 1;
    });
    const auto end = child.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(end.has_value()) << "the child never ended";
    EXPECT_TRUE(end->ExitedWith(0)) << end->Describe();
    EXPECT_FALSE(SlaveSelected());
}

// ---- DIP adapter numbering ----

TEST_F(PackageAreaTest, DipTableAndConversion) {
    auto table = ParseDipTable("2,3,4,9,");
    EXPECT_EQ(table[3], 9);
    EXPECT_EQ(table[4], 0xFF);
    table = ParseDipTable("3,1,,2,60,7,8,9"); // empty index token skipped, index 60 ignored
    EXPECT_EQ(table[1], 7);
    EXPECT_EQ(table[2], 8);
    table = ParseDipTable("1000000,1,2"); // a count beyond the line stops at its end
    EXPECT_EQ(table[1], 0xFF);            // indices without a value token
    EXPECT_EQ(table[2], 0xFF);
    EXPECT_EQ(std::count(table.begin(), table.end(), 0), 46);

    std::array<std::uint8_t, 98> pins{};
    const Words in{0x0043, 0x2044, 0x0045, 0x2075, 0x0030};
    for (std::size_t i = 0; i < in.size(); ++i) {
        pins[2 * i] = static_cast<std::uint8_t>(in[i]);
        pins[2 * i + 1] = static_cast<std::uint8_t>(in[i] >> 8);
    }
    ApplyDipTable(pins, ParseDipTable("2,3,4,9,"));
    // Pin 5 has no entry and pin 53 lies beyond the table: both become 0x40; a low
    // byte outside 0x40-0x7F is left alone.
    EXPECT_EQ(LeWords(pins.data(), 6), (Words{0x0049, 0x20FF, 0x0040, 0x2040, 0x0030, 0}));
}

class DipConversionTest : public PackageAreaTest {
protected:
    void SetUp() override {
        PackageAreaTest::SetUp();
        driver = WriteScrambled(
            "DriverMCU_1_1.DRV",
            "[ConvertToDIP]\n0x00000012=2,3,4,9,\n"
            "[PinConfigTable]\nconfig1=0,ICP-8,0x12,0,3,0xFF00,4\nconfig2=0,8DIP,0x13,0,3,4\n");
        const auto ini =
            Ini("[PinConfigTable]\nconfig1=0,ICP-8,0x12,0,3,0xFF00,4\nconfig2=0,8DIP,0x13,0,3,4\n");
        ASSERT_EQ(ParsePinConfig(area, "2,1,2", ini, false, false), kOk);
    }
    std::filesystem::path driver;
};

TEST_F(DipConversionTest, ConvertedOnlyWhileTheAreaIsBuilt) {
    std::vector<std::uint8_t> asic;
    {
        CDipConversion dip(area);
        ASSERT_TRUE(dip.Apply(0, driver));
        asic = BuildAsic(area, 0);
    }
    const std::size_t p = 16;
    EXPECT_EQ(asic[p], 4);
    EXPECT_EQ(LeWords(&asic[p + 121], 3), (Words{0x0049, 0x20FF, 0}));
    // Afterwards the store holds the package's own pins, and its own flag: an ICP
    // package keeps bit 2.
    EXPECT_EQ(PinWords(area, 0), (Words{0x0043, 0x2044}));
    EXPECT_EQ(area.GetAsicFlag(0), 4);
    ExpectNoTempLeft();
}

TEST_F(DipConversionTest, NonIcpPackageGetsBitTwoOnlyDuringTheBuild) {
    // Socket 0x13 has no line: no conversion, nothing changed.
    {
        CDipConversion dip(area);
        EXPECT_FALSE(dip.Apply(1, driver));
        EXPECT_EQ(area.GetAsicFlag(1), 0);
    }
    {
        CDipConversion dip(area);
        ASSERT_TRUE(dip.ApplyLine(1, "1,3,5"));
        EXPECT_EQ(area.GetAsicFlag(1), 4);
        EXPECT_EQ(PinWords(area, 1), (Words{0x0045, 0x0040}));
    }
    EXPECT_EQ(area.GetAsicFlag(1), 0);
    EXPECT_EQ(PinWords(area, 1), (Words{0x0043, 0x0044}));
}

TEST_F(DipConversionTest, FailedBuildLeavesTheStoreUnconverted) {
    // Two chips of the largest DDF exceed the area limit: the build fails with 15.
    area.InitOtherChip();
    std::vector<std::uint8_t> fill(1000, 0);
    for (unsigned chip = 0; chip < 2; ++chip)
        for (const char* field : {"LockMapData", "IgnoreMapData", "CheckMapData", "EncodeOptionTable"})
            area.SetDdfData(field, fill.data(), 1000, chip);
    for (int round = 0; round < 2; ++round) {
        CDipConversion dip(area);
        ASSERT_TRUE(dip.Apply(0, driver));
        AreaBuffers buffers;
        EXPECT_EQ(area.BuildAreaData(buffers), kBufferNotEnough);
    }
    EXPECT_EQ(PinWords(area, 0), (Words{0x0043, 0x2044}));
    EXPECT_EQ(area.GetAsicFlag(0), 4);
}

TEST_F(DipConversionTest, MissingDriverOrPackageConvertsNothing) {
    CDipConversion dip(area);
    EXPECT_FALSE(dip.Apply(2, driver));                 // no such package
    EXPECT_FALSE(dip.Apply(0, Host() / "missing.DRV")); // no driver
    std::filesystem::path bad = WriteScrambled("DriverMCU_2_2.DRV", "[ConvertToDIP]\n0x00000012=1,3,5\n");
    std::filesystem::resize_file(bad, std::filesystem::file_size(bad) - 2);
    EXPECT_FALSE(dip.Apply(0, bad)); // damaged driver
    EXPECT_FALSE(dip.Applied());
    EXPECT_EQ(PinWords(area, 0), (Words{0x0043, 0x2044}));
    ExpectNoTempLeft();
}

} // namespace
