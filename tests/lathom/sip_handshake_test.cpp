// The "~SIP_COM" handshake between the device database and the converter: the main
// application marks a slave, the converter reads the slave's packages from the SIP
// file and publishes their offsets, and the application writes the chosen package
// into the slave's package area.
#include "lathom/LathomApp.h"
#include "pkg_fixture.h"
#include "tessaro/core/DevDbHost.h"
#include "tessaro/core/SlaveICInfo.h"
#include "writer/protocol/AreaLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace lathom;
using namespace lathom::layout;

// This driver describes one IC, QZSLV, whose own pin table names a single package. SetUp writes it
// scrambled under the MCU driver name the converter looks for.
constexpr const char* kDriver = R"([Version]
VersionCode=1
[Body]
count=1
body1=QZSLV,1,0x41,0,0,0x400,0x8000,32,0,0,0,0,0,0,0,0,0,0,0,1,5,1,1,8,0,0,0,0,0,0,0
[EEData]
1=0,3,0
[Programming]
5=10,20,1
[Poweron]
1=vdd,5,clk_low,WAITm,300,CLK_HIGH
[Timetable]
1=7,50,50,65,65,1,1,0,2,1,1,1,10,3,0x01,3,20,5,0,0,0,0,6.5,12.5,5.0,5.0,0x10
[BodyPinConfig]
QZSLV=1,1
[PinConfigTable]
config1=0,8DIP,0x12,500,1,2,3,4
)";

// This SIP file maps QZMASTER to the slave QZSLV and gives the slave two pin configs, 3 and 7,
// which name the packages 20SSOP-S and ICP-S.
constexpr const char* kSip = "[Sip Setting]\nQZMASTER=QZSLV, 0, QZSLV.MTP\n"
                             "[SlaveICPinConfig]\nQZSLV=2,3,7\n"
                             "[SlaveIC PinConfigTable]\n"
                             "config3=0,20SSOP-S,0x103,0,1,2,3\nconfig7=0,ICP-S,0x107,0,0xFE00,1,2,3\n"
                             "[Operation]\nQZSLV=0x0F,0\n";

class SipHandshakeTest : public lathom_test::HostFolderTest {
protected:
    void SetUp() override {
        HostFolderTest::SetUp();
        // Both files are written before the host and app are pointed at the folder, so their first
        // reads find them.
        WriteScrambled("DriverMCU_1_1.DRV", kDriver);
        WriteScrambled("SIP/SIP.drv", kSip);
        host.m_programFolder = Host();
        app.SetHostFolder(Host());
    }
    // Requests the areas with 32 zero option words (64 bytes) and copies the package area out
    // before ReleaseAreaData frees the converter's buffers.
    std::vector<std::uint8_t> Areas(ULONG packIndex) {
        BYTE *ddf = nullptr, *rc = nullptr, *asic = nullptr;
        ULONG ddfLen = 0, rcLen = 0, asicLen = 0;
        std::vector<WORD> option(32, 0);
        EXPECT_EQ(app.GetAreaData(&ddf, &ddfLen, &rc, &rcLen, &asic, &asicLen, packIndex, option.data(), 64,
                                  1, 0, 0, 1, 0),
                  1);
        std::vector<std::uint8_t> out(asic, asic + asicLen);
        CLathomApp::ReleaseAreaData(&ddf, &rc, &asic);
        return out;
    }
    CDevDbHost host;
    // The slave is built from the host, so the host member must stay declared before it to be
    // constructed first.
    CSlaveICInfo slave{host};
    CLathomApp app;
};

TEST_F(SipHandshakeTest, ChosenSlavePackageReachesTheSlaveArea) {
    BYTE operation = 0;
    std::string slaveName, slavePath;
    bool chosen = true;
    ASSERT_EQ(slave.GetSipSetting(nullptr, operation, "QZMASTER", slaveName, chosen, slavePath), 1);
    EXPECT_EQ(slaveName, "QZSLV");
    EXPECT_EQ(slave.m_aryPackAry, (std::vector<std::string>{"20SSOP-S", "ICP-S"}));

    // The converter now reads the slave's packages and publishes their offsets.
    ASSERT_EQ(app.InitialAreaInfo("QZSLV", 0, 0, 0, ""), 1);
    const auto asic = Areas(0);
    ASSERT_EQ(asic.size(), PackAreaSize(2));
    // The two little-endian bytes at offsets 3 and 4 hold the published package offset, 0x10.
    EXPECT_EQ(asic[3] | (asic[4] << 8), 0x10);

    slave.m_dwASICSize = static_cast<DWORD>(asic.size());
    slave.m_pbyASIC = std::make_unique<BYTE[]>(asic.size());
    std::memcpy(slave.m_pbyASIC.get(), asic.data(), asic.size());
    // The lower-case name still finds "ICP-S". UpdatePack writes 0x0110 into bytes 3 and 4 and
    // rewrites the closing two-byte sum to match ComplementSum over the rest.
    ASSERT_TRUE(slave.UpdatePack("icp-s"));
    const BYTE* area = slave.m_pbyASIC.get();
    EXPECT_EQ(area[3], 0x10);
    EXPECT_EQ(area[4], 0x01);
    EXPECT_EQ(ComplementSum(std::span<const std::uint8_t>(area, asic.size() - 2)),
              area[asic.size() - 2] | (area[asic.size() - 1] << 8));
    ExpectNoTempLeft();
}

TEST_F(SipHandshakeTest, ClearedFlagBringsBackTheIcsOwnPackages) {
    BYTE operation = 0;
    std::string slaveName, slavePath;
    bool chosen = false;
    ASSERT_EQ(slave.GetSipSetting(nullptr, operation, "QZMASTER", slaveName, chosen, slavePath), 1);
    // After a lookup that did not choose the slave, clearing the flag makes the converter fall
    // back to the IC's own one-package table.
    slave.ClearSIPFlag();
    ASSERT_EQ(app.InitialAreaInfo("QZSLV", 0, 0, 0, ""), 1);
    EXPECT_EQ(Areas(0).size(), PackAreaSize(1));
    // An IC without a slave: the database writes SLAVE=0 and the converter publishes nothing.
    platform::RemoveTempFile(platform::GetTempIniPath("~SIP_COM"));
    ASSERT_EQ(slave.GetSipSetting(nullptr, operation, "QZSLV", slaveName, chosen, slavePath), 0);
    ASSERT_EQ(app.InitialAreaInfo("QZSLV", 0, 0, 0, ""), 1);
    Areas(0);
    EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "Pack", "none", platform::GetTempIniPath("~SIP_COM")),
              "none");
}

} // namespace
