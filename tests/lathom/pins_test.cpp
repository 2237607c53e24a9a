// Packages and pin words from the pin configuration tables, the shared slave INI,
// and the shipped driver's ICs.
#include "LathomTestUtil.h"

#include "lathom/Errors.h"
#include "lathom/PackageArea.h"
#include "platform/profile.h"

namespace lathom::test {
namespace {

using namespace layout;

// Drops every zero word, so that the expected lists name only the pins in use and not the padding.
std::vector<WORD> PinWords(const CAreaInfo& a, std::size_t packIndex) {
    const auto bytes = a.GetNewPinDef(packIndex);
    std::vector<WORD> words;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        if (WORD w = static_cast<WORD>(bytes[i] | (bytes[i + 1] << 8)))
            words.push_back(w);
    return words;
}

class Pins : public ConverterTest {};

TEST_F(Pins, PackagesFromTheConfigurationRows) {
    ASSERT_EQ(app.InitialAreaInfo("QZPINS", 0, 0, 0, ""), 1);
    const CAreaInfo& a = app.Area();
    ASSERT_EQ(a.PackageCount(), 2u);
    EXPECT_EQ(a.GetAsicFlag(0), kAsicFlagIcp);
    // The socket ID 0x0012 is stored little-endian in two bytes.
    EXPECT_EQ(*a.GetAsicData("1_", "SocketID"), (std::vector<std::uint8_t>{0x12, 0x00}));
    // The life count 500 (0x01F4) is stored little-endian in four bytes.
    EXPECT_EQ(*a.GetAsicData("1_", "SocketLifeCount"), (std::vector<std::uint8_t>{0xF4, 0x01, 0, 0}));
    EXPECT_EQ(a.GetAsicData("1_", "PackageName")->at(4), '8');
    EXPECT_EQ(PinWords(a, 0), (std::vector<WORD>{0x0041, 0x0042, 0x2043}));
    // 0xFD00 marks pins until the next marker; 0xFB00 pins follow the fresh-pin rules.
    EXPECT_EQ(PinWords(a, 1), (std::vector<WORD>{0x1441, 0x0042, 0x2443}));
    EXPECT_EQ(*a.GetAsicData("2_", "IOCSel"), (std::vector<std::uint8_t>{0x80, 0x1E, 0x81, 0x04}));

    Areas areas;
    AreaCall call;
    call.packIndex = 2; // not a package: the first is selected
    GetAreas(app, areas, call);
    ASSERT_EQ(areas.result, 1);
    // A 16-byte header, two 256-byte packages and a 2-byte sum give 530.
    ASSERT_EQ(areas.asicLen, 18u + 2 * 256);
    EXPECT_EQ(areas.asic[0] | (areas.asic[1] << 8), 18 + 2 * 256);
    // Byte 2 holds the package count.
    EXPECT_EQ(areas.asic[2], 2);
    // Offset 16 is the first package, which confirms the fallback for an out-of-range index.
    EXPECT_EQ(areas.asic[3] | (areas.asic[4] << 8), 16);
    EXPECT_TRUE(CheckSumHolds(std::span<const BYTE>(areas.asic, areas.asicLen)));
}

TEST_F(Pins, GroupsAndFaults) {
    ASSERT_EQ(app.InitialAreaInfo("QZFE", 0, 0, 0, ""), 1);
    EXPECT_EQ(PinWords(app.Area(), 0), (std::vector<WORD>{0x3045, 0xC046, 0xC447}));
    // The failure is quiet here, because no recorder exists yet and the error flag is 0.
    EXPECT_EQ(app.InitialAreaInfo("QZBADPIN", 0, 0, 0, ""), 0);
    // Collects only the boxes shown from here on.
    BoxRecorder rec;
    EXPECT_EQ(app.InitialAreaInfo("QZNOCFG", 0, 1, 0, ""), 0);
    EXPECT_EQ(rec.texts,
              std::vector<std::string>{"Lathom_ERR_0020: Part of PinConfigTable in INI is incorrect(Body: "
                                       "QZNOCFG)"});
    // A list longer than a package holds is refused rather than cut.
    std::string row = "[PinConfigTable]\nconfig7=0,X,0,0";
    // Fifty extra pins exceed what a package record holds.
    for (int i = 0; i < 50; ++i)
        row += ",1";
    dir.AddFile("rows.ini", row + "\n");
    EXPECT_EQ(ParsePinConfig(app.Area(), "1,7", dir.Path() / "rows.ini", false, false), kBadPinConfigTable);
    // PinConfigTable has no row for config8, which gives the same error.
    EXPECT_EQ(ParsePinConfig(app.Area(), "1,8", dir.Path() / "rows.ini", false, false), kBadPinConfigTable);
    // An empty BodyPinConfig value fails earlier, with its own code.
    EXPECT_EQ(ParsePinConfig(app.Area(), "", dir.Path() / "none.ini", false, false), kBadBodyPinConfig);
}

TEST_F(Pins, SlaveOffsetsArePublishedOnlyForASlave) {
    const auto sip = platform::GetTempIniPath("~SIP_COM");
    // With SLAVE at 0, the build must not publish a Pack key.
    ASSERT_TRUE(WritePrivateProfileString("SIP_COMMON", "SLAVE", std::string_view("0"), sip));
    ASSERT_EQ(app.InitialAreaInfo("QZPINS", 0, 0, 0, ""), 1);
    Areas a1;
    GetAreas(app, a1);
    EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "Pack", "none", sip), "none");

    // With SLAVE set the slave's pins come from SIP\SIP.drv.
    ASSERT_TRUE(WritePrivateProfileString("SIP_COMMON", "SLAVE", std::string_view("1"), sip));
    std::filesystem::create_directories(dir.Path() / "SIP");
    dir.AddDriver("SIP/SIP.drv", "[SlaveICPinConfig]\nQZPINS=2,1,7\n[SlaveIC PinConfigTable]\n"
                                 "config1=0,8DIP-S,0x101,0,1,2\nconfig7=0,ICP-S,0x107,0,0xFE00,1,2,3\n");
    ASSERT_EQ(app.InitialAreaInfo("QZPINS", 0, 0, 0, ""), 1);
    EXPECT_EQ(PinWords(app.Area(), 1), (std::vector<WORD>{0x3041, 0xC042, 0xC443}));
    Areas a2;
    AreaCall call;
    call.packIndex = 1;
    GetAreas(app, a2, call);
    ASSERT_EQ(a2.result, 1);
    EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "Pack", "", sip), "0x10,0x110");
    // The last value is the selected package's offset: 0x110 here for package 1, and 0x10 when
    // package 0 is chosen.
    EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "ASIC_PACK_OFFSET", "", sip), "0x3,0x2,0x110");
    platform::RemoveTempFile(sip);
}

// Requires a real driver in the program folder, and asserts that one exists.
TEST(ShippedDriver, DemoIcBuildsItsAreas) {
    CLathomApp app;
    app.SetHostFolder(platform::ProgramFolder());
    ASSERT_FALSE(app.GetNewestDriver(kDriverMcu).empty()) << "no driver in the program folder";
    ASSERT_EQ(app.InitialAreaInfo("QZ20M8", 0, 0, 0, ""), 1);
    EXPECT_EQ(app.Area().PackageCount(), 4u);
    Areas areas;
    AreaCall call;
    call.packIndex = 2; // 16SOP-A, which a DIP adapter can take
    call.option.assign(32, 0);
    call.option[3] = 0x0001;
    // 64 option bytes. The final 1 requests the DIP conversion.
    areas.result = app.GetAreaData(&areas.ddf, &areas.ddfLen, &areas.rc, &areas.rcLen, &areas.asic,
                                   &areas.asicLen, call.packIndex, call.option.data(), 64, 1, 0, 0, 1, 1);
    ASSERT_EQ(areas.result, 1);
    const auto spans = LocateDdfFields(areas.Ddf());
    ASSERT_TRUE(spans);
    EXPECT_EQ(spans->length[kLockMapData], 16u); // four groups of four pages: its 0x1000 code words
    EXPECT_EQ(spans->length[kCheckMapData], 64u); // the condition on word 3 holds
    EXPECT_TRUE(CheckSumHolds(areas.Ddf()));
    // Package 2 starts after the 16-byte header and two 256-byte packages.
    const BYTE* pack = areas.asic + 16 + 2 * 256;
    EXPECT_EQ(pack[0] & kAsicFlagIcp, kAsicFlagIcp); // converted for this hand-out
    EXPECT_EQ(app.Area().GetAsicFlag(2), 0);         // and back afterwards
}

} // namespace
} // namespace lathom::test
