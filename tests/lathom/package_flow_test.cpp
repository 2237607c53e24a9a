// Packages, maps and trim records through the converter's own calls: an IC selected
// from a scrambled fixture driver, its areas built and handed out as the writer gets them.
#include "lathom/LathomApp.h"
#include "pkg_fixture.h"
#include "writer/protocol/AreaLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lathom;
using namespace lathom::layout;
using Words = std::vector<std::uint16_t>;

// Driver text that SetUp writes scrambled as DriverMCU_1_1.DRV. QZPKDUAL also appears in [Body2],
// which gives it a second chip. The third field of config1 and config2 (0x12, 0x13) matches the
// keys of [ConvertToDIP]. QZBADPIN points at config9, and QZNOPIN points at config5, a row that
// PinConfigTable does not have.
constexpr const char* kDriver = R"([Version]
VersionCode=1

[Body]
count=5
body1=QZPK1,1,0x21,0,0,0x400,0x8000,32,0,0,0,0,0,0,0,0,0,0,0,1,5,1,1,8,0,0,0,0,0,0,0
body2=QZPKSIP,1,0x22,0,0,0x400,0x8000,32,0,0,0,0,0,0,0,0,0,0,0,1,5,1,1,8,0,0,0,0,0,0,0
body3=QZPKDUAL,1,0x23,0,0,0x400,0x8000,32,0,0,0,0,0,0,0,0,0,0,0,1,5,1,1,8,0,0,0,0,0,0,0
body4=QZBADPIN,1,0x24,0,0,0x400,0x8000,32,0,0,0,0,0,0,0,0,0,0,0,1,5,1,1,8,0,0,0,0,0,0,0
body5=QZNOPIN,1,0x25,0,0,0x400,0x8000,32,0,0,0,0,0,0,0,0,0,0,0,1,5,1,1,8,0,0,0,0,0,0,0

[Body2]
count=1
body1=QZPKDUAL,1,0x33,0,0,0x400,0x8000,32,0,0,0,0,0,0,0,0,0,0,0,1,5,1,1,8,0,0,0,0,0,0,0

[EEData]
1=0,3,0

[Programming]
5=10,20,1

[Poweron]
1=vdd,5,clk_low,WAITm,300,CLK_HIGH

[Timetable]
1=7,50,50,65,65,1,1,0,2,1,1,1,10,3,0x01,3,20,5,0,0,0,0,6.5,12.5,5.0,5.0,0x10

[ConditionalCheck]
QZPK1=3,0x00FF,{1,2},4,0xFFFF

[Ignore]
QZPK1=1,0x0001

[BodyPinConfig]
QZPK1=2,1,2
QZPKSIP=1,2
QZPKDUAL=1,1
QZBADPIN=1,9
QZNOPIN=1,5

[PinConfigTable]
config1=0,8DIP,0x12,500,3,0xFF00,4
config2=0,ICP-8,0x13,0,1,2
config9=0,BAD,0x14,0,1,49

[ConvertToDIP]
0x00000012=2,3,4,9,
0x00000013=1,1,5
)";

// Slave pin rows, written as SIP/SIP.drv. They are read only while SLAVE is 1 in ~SIP_COM. They
// give QZPKSIP two packages instead of one.
constexpr const char* kSip = "[SlaveICPinConfig]\nQZPKSIP=2,3,7\n"
                             "[SlaveIC PinConfigTable]\n"
                             "config3=0,20SSOP-S,0x103,0,1,2,3\nconfig7=0,ICP-S,0x107,0,0xFE00,1,2,3\n";

// One hand-out, with the package fields the tests look at.
struct Handed : lathom::test::Areas {
    // The ASIC area is a header followed by fixed-size package records. The first byte of each
    // record is its flag byte.
    std::uint8_t Flag(std::size_t pack) const { return asic[kPackHeaderSize + kPackageSize * pack]; }
    // Reads n little-endian words at the package's new pin-definition offset.
    Words Pins(std::size_t pack, std::size_t n) const {
        return lathom_test::LeWords(asic + kPackHeaderSize + kPackageSize * pack + kPackNewPinDefOffset, n);
    }
};

class PackageFlowTest : public lathom_test::HostFolderTest {
protected:
    // The base SetUp runs first so that it records the temp folder before anything is written.
    // SLAVE is cleared so that each test starts without the slave table.
    void SetUp() override {
        HostFolderTest::SetUp();
        WriteScrambled("DriverMCU_1_1.DRV", kDriver);
        WriteScrambled("SIP/SIP.drv", kSip);
        SetSlave(false);
        app.SetHostFolder(Host());
    }
    // The option length goes in as bytes, so 32 words become 64. The last argument asks for the
    // DIP conversion. Each call fills a fresh Handed, so earlier hand-outs stay readable.
    std::unique_ptr<Handed> Get(ULONG packIndex, bool dip, int showErrors = 0) {
        auto h = std::make_unique<Handed>();
        h->result = app.GetAreaData(&h->ddf, &h->ddfLen, &h->rc, &h->rcLen, &h->asic, &h->asicLen, packIndex,
                                    option.data(), static_cast<ULONG>(2 * option.size()), 1, 0, showErrors, 1,
                                    dip ? 1 : 0);
        return h;
    }
    // Reads a DDF field of chip 0, sized by the store's own length. The field name must be one
    // DdfIndex knows, because its result is dereferenced unchecked.
    std::vector<std::uint8_t> Map(std::string_view field) const {
        const auto index = *CAreaInfo::DdfIndex(field);
        std::vector<std::uint8_t> bytes(app.Area().GetDdfLength(index, 0));
        app.Area().GetDdfData(field, bytes.data(), bytes.size(), 0);
        return bytes;
    }

    CLathomApp app;
    Words option = Words(32, 0);
    lathom::test::BoxRecorder recorder;
    // Aliases the recorder's texts, which collect the message-box texts shown while the fixture
    // lives.
    std::vector<std::string>& boxes = recorder.texts;
};

TEST_F(PackageFlowTest, DipConversionLastsForOneHandOut) {
    ASSERT_EQ(app.InitialAreaInfo("QZPK1", 0, 0, 0, ""), 1);
    {
        const auto h = Get(0, true);
        ASSERT_EQ(h->result, 1);
        // Package 0's flag becomes 4 only for this hand-out. The next hand-out shows 0 again.
        EXPECT_EQ(h->Flag(0), 4);
        EXPECT_EQ(h->Pins(0, 3), (Words{0x0049, 0x20FF, 0}));
        // The last two bytes hold the little-endian ComplementSum of every byte before them.
        EXPECT_EQ(ComplementSum(std::span<const std::uint8_t>(h->asic, h->asicLen - 2)),
                  h->asic[h->asicLen - 2] | (h->asic[h->asicLen - 1] << 8));
    }
    // Asked without DIP, the same store yields the original flag and pins, so the conversion did
    // not persist.
    const auto h = Get(0, false);
    ASSERT_EQ(h->result, 1);
    EXPECT_EQ(h->Flag(0), 0);
    EXPECT_EQ(h->Pins(0, 2), (Words{0x0043, 0x2044}));
    // The ICP package carries bit 2 of its own: the conversion keeps it set, and
    // putting the package back must not clear it.
    {
        const auto icp = Get(1, true);
        EXPECT_EQ(icp->Flag(1), 4);
        EXPECT_EQ(icp->Pins(1, 2), (Words{0x0045, 0x0040}));
        // A 16-byte header plus one 256-byte package puts package 1 at 0x110.
        EXPECT_EQ(icp->asic[3], 0x10); // SelectedPackOffset 0x110
        EXPECT_EQ(icp->asic[4], 0x01);
    }
    const auto icp = Get(1, false);
    EXPECT_EQ(icp->Flag(1), 4);
    EXPECT_EQ(icp->Pins(1, 2), (Words{0x0041, 0x0042}));
    // Apart from ~SIP_COM, the temp folder must match what SetUp saw.
    ExpectNoTempLeft();
}

// Running the build twice shows that a failure leaves nothing half-converted for the next attempt.
TEST_F(PackageFlowTest, FailedBuildAfterDipLeavesTheStoreUnconverted) {
    ASSERT_EQ(app.InitialAreaInfo("QZPKDUAL", 0, 0, 0, ""), 1);
    ASSERT_TRUE(app.Area().HasChip(1));
    // Grow both chips' lock maps so the two DDFs pass the area limit.
    std::vector<std::uint8_t> lock(1000, 0);
    // 1000-byte lock maps on both chips push the combined DDFs past the area limit.
    for (unsigned chip = 0; chip < 2; ++chip)
        app.Area().SetDdfData("LockMapData", lock.data(), 1000, chip);
    app.Area().SetAsicFlagBits(0, 0x01, true); // a flag bit of the package's own
    const auto pinsBefore = app.Area().GetNewPinDef(0);
    for (int round = 0; round < 2; ++round) {
        // showErrors is 1, so the failure also reaches the box sink.
        const auto h = Get(0, true, 1);
        EXPECT_EQ(h->result, 0);
        EXPECT_EQ(h->asic, nullptr);
        EXPECT_EQ(app.Area().GetNewPinDef(0), pinsBefore);
        EXPECT_EQ(app.Area().GetAsicFlag(0), 0x01);
    }
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Lathom_ERR_0014: Buffer is not enough(Body: QZPKDUAL)");
}

TEST_F(PackageFlowTest, SlavePinsAndPublishedOffsets) {
    const auto com = platform::GetTempIniPath("~SIP_COM");
    // SLAVE must be set before InitialAreaInfo, because the slave rows are read while the IC is
    // selected.
    SetSlave(true);
    ASSERT_EQ(app.InitialAreaInfo("QZPKSIP", 0, 0, 0, ""), 1);
    ASSERT_EQ(app.Area().PackageCount(), 2u);
    const auto h = Get(0, false);
    ASSERT_EQ(h->result, 1);
    // Package 1 takes its pins from SIP.drv's config7 row.
    EXPECT_EQ(h->Pins(1, 3), (Words{0x3041, 0xC042, 0xC443}));
    EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "Pack", "", com), "0x10,0x110");
    EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "ASIC_PACK_OFFSET", "", com), "0x3,0x2,0x10");

    // Without a slave the IC's own table is read and the shared file is left alone.
    platform::RemoveTempFile(com);
    SetSlave(false);
    ASSERT_EQ(app.InitialAreaInfo("QZPKSIP", 0, 0, 0, ""), 1);
    ASSERT_EQ(app.Area().PackageCount(), 1u);
    // Without a slave the build still succeeds but writes no Pack key, so the default "none" comes
    // back.
    ASSERT_EQ(Get(0, false)->result, 1);
    EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "Pack", "none", com), "none");
    ExpectNoTempLeft();
}

TEST_F(PackageFlowTest, PinErrorsReachTheSinkOnlyWhenAsked) {
    struct Case {
        const char* ic;
        bool slave;
        const char* text;
    };
    const Case cases[] = {
        {"QZBADPIN", false, "Lathom_ERR_0020: Part of PinConfigTable in INI is incorrect(Body: QZBADPIN)"},
        {"QZNOPIN", false, "Lathom_ERR_0020: Part of PinConfigTable in INI is incorrect(Body: QZNOPIN)"},
        {"QZPK1", true, "Lathom_ERR_0019: Part of BodyPinConfig in INI is incorrect(Body: QZPK1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ic);
        SetSlave(c.slave);
        // Cleared per case so that each case's box count starts at zero.
        boxes.clear();
        EXPECT_EQ(app.InitialAreaInfo(c.ic, 0, 0, 0, ""), 0);
        EXPECT_TRUE(boxes.empty());
        // The third argument set to 1 lets the same failure show exactly one box.
        EXPECT_EQ(app.InitialAreaInfo(c.ic, 0, 1, 0, ""), 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.text);
    }
    ExpectNoTempLeft();
}

TEST_F(PackageFlowTest, MapsFollowTheCurrentOptionImage) {
    ASSERT_EQ(app.InitialAreaInfo("QZPK1", 0, 0, 0, ""), 1);
    // Word 3 masked with 0x00FF gives 0x05, which is not in {1,2}. Word 4 is therefore ignored
    // under 0xFFFF, at ignore bytes 8 and 9.
    option[3] = 0x1205; // the condition fails: word 4 is ignored
    ASSERT_EQ(Get(0, false)->result, 1);
    auto ignore = Map("IgnoreMapData");
    ASSERT_EQ(ignore.size(), 64u);
    EXPECT_EQ(ignore[8] | (ignore[9] << 8), 0xFFFF);
    // With the condition false, no check map is built at all.
    EXPECT_TRUE(Map("CheckMapData").empty());

    // Here 0x1202 & 0x00FF = 0x02, which is in {1,2}.
    option[3] = 0x1202; // the condition holds: word 4 is checked, and no longer ignored
    const auto h = Get(0, false);
    ASSERT_EQ(h->result, 1);
    ignore = Map("IgnoreMapData");
    const auto check = Map("CheckMapData");
    EXPECT_EQ(ignore[8] | (ignore[9] << 8), 0);
    // The [Ignore] row still ignores bit 0x0001 of word 1, at bytes 2 and 3.
    EXPECT_EQ(ignore[2] | (ignore[3] << 8), 0x0001);
    EXPECT_EQ(ignore[0x20] | (ignore[0x21] << 8), 0xFFFF); // default list, word 0x10
    ASSERT_EQ(check.size(), 64u);
    EXPECT_EQ(check[8] | (check[9] << 8), 0xFFFF);
    // The handed-out DDF carries the same maps where the layout puts them.
    const auto spans = LocateDdfFields(std::span<const std::uint8_t>(h->ddf, h->ddfLen));
    ASSERT_TRUE(spans);
    EXPECT_EQ(h->ddf[spans->offset[kCheckMapSize]], 64);
    EXPECT_EQ(std::vector<std::uint8_t>(h->ddf + spans->offset[kCheckMapData],
                                        h->ddf + spans->offset[kCheckMapData] + 64),
              check);
}

TEST_F(PackageFlowTest, TrimRecordsHandedOut) {
    ASSERT_EQ(app.InitialAreaInfo("QZPK1", 0, 0, 0, ""), 1);
    TrimEntry e;
    e.wordIndex = 1;
    e.mask = 0x00F0;
    e.value = 0x0030;
    e.addresses = "0x10,0x20,0x30,0x40";
    e.bytes = "0x5A";
    app.Area().Trims().push_back(e);
    app.Area().SetSetting(kSetOptionChipAddr, 0, 0);
    // words[1] & 0x00F0 = 0x0030 equals the entry's value, so a record is produced.
    Words words{0, 0x1234};
    BYTE* out = reinterpret_cast<BYTE*>(&words); // must be replaced, never freed
    ULONG len = 99;
    // The length is in bytes: 4 covers both words.
    ASSERT_EQ(app.GetTrimData(words.data(), 4, &out, &len), 1);
    // 17 bytes: two leading bytes, four 3-byte addresses, the 0x5A byte, then two trailing bytes.
    ASSERT_EQ(len, 17u);
    EXPECT_EQ(
        std::vector<std::uint8_t>(out, out + len),
        (std::vector<std::uint8_t>{1, 0x11, 0x10, 0, 0, 0x20, 0, 0, 0x30, 0, 0, 0x40, 0, 0, 0x5A, 0x0C, 1}));
    CLathomApp::ReleaseTrimData(&out);
    EXPECT_EQ(out, nullptr);

    // 0x1204 & 0x00F0 = 0, which does not match 0x0030. The call still succeeds but hands out
    // nothing.
    words[1] = 0x1204;
    ASSERT_EQ(app.GetTrimData(words.data(), 4, &out, &len), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, 0u);
    // Two bytes reach only word 0, and the call is refused.
    EXPECT_EQ(app.GetTrimData(words.data(), 2, &out, &len), 0);
    EXPECT_EQ(out, nullptr);

    // Seeded non-zero to show that the call overwrites it.
    int needed = 7;
    EXPECT_EQ(app.NeedtoTrim(9, words.data(), 4, &needed), 1);
    EXPECT_EQ(needed, 0);
}

} // namespace
