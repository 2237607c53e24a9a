// The shipped MCU driver through the converter: the named settings every caller
// reads in mode 0 of GetParamInfo, and the IC that is both RC-trimmed and has an LDO.
#include "LathomTestUtil.h"

#include "cfgcodec/DecodedIni.h"
#include "common/DriverText.h"
#include "platform/profile.h"

#include <cstring>

namespace lathom::test {
namespace {

using namespace layout;

class ShippedMcuDriver : public ::testing::Test {
protected:
    void SetUp() override {
        app.SetHostFolder(platform::ProgramFolder());
        driver = app.GetNewestDriver(kDriverMcu);
        ASSERT_FALSE(driver.empty()) << "no MCU driver in " << platform::ProgramFolder();
    }

    // The names of the [Body] lines, in file order.
    std::vector<std::string> BodyNames() const {
        cfgcodec::DecodedIni ini(driver);
        EXPECT_TRUE(ini.Ok());
        std::vector<std::string> names;
        for (const std::string& line : ::GetPrivateProfileSection("Body", ini.Path())) {
            const auto eq = line.find('=');
            if (eq == std::string::npos || !drivertext::EqualsNoCase(line.substr(0, 4), "body"))
                continue;
            std::string value = line.substr(eq + 1);
            names.push_back(drivertext::GetToken(value, ","));
        }
        return names;
    }

    // Mode 0 as its callers make it: the name in a zero-filled 100-byte buffer, the
    // setting's code in both the value and the index, and their own name size.
    int Setting(const char* name, ULONG nameSize, ULONG code, ULONG& value) const {
        char buffer[kParamNameBuffer] = {};
        std::strncpy(buffer, name, sizeof buffer - 1);
        value = code;
        int index = static_cast<int>(code);
        return app.GetParamInfo(buffer, nameSize, &value, &index, 0);
    }

    CLathomApp app;
    fs::path driver;
};

TEST_F(ShippedMcuDriver, EveryDescribableIcAnswersItsNamedSettings) {
    std::vector<std::string> hasRc;
    int described = 0;
    for (const std::string& ic : BodyNames()) {
        if (app.InitialAreaInfo(ic.c_str(), 0, 0, 0, "") != 1)
            continue;
        ++described;
        ULONG value = 0;
        // The trim switch is asked with name size 0 and HASRC with 4, shorter than the name.
        EXPECT_EQ(Setting("TRIMICSWITCH", 0, 21, value), 1) << ic;
        ASSERT_EQ(Setting("HASRC", 4, 4, value), 1) << ic;
        if (value == 1)
            hasRc.push_back(ic);
        else
            EXPECT_EQ(value, 0u) << ic;
    }
    EXPECT_GE(described, 20);
    EXPECT_EQ(hasRc, (std::vector<std::string>{"QZ12S5", "QZ12S6", "QZ30G3", "QZ46R2", "QZ16P3"}));
}

TEST_F(ShippedMcuDriver, SettingNameIsBoundedByTheBufferNotItsSize) {
    ASSERT_EQ(app.InitialAreaInfo("QZ12S5", 0, 0, 0, ""), 1);
    ULONG value = 0;
    EXPECT_EQ(Setting("hasrc", 100, 4, value), 1); // names compare without case
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(Setting("HASRC", 4, 5, value), 0); // the code must be the name's
    EXPECT_EQ(Setting("HAS", 4, 4, value), 0);   // a part of the name is not the name
    // A buffer without a terminating zero is read no further than its 100 bytes.
    char full[kParamNameBuffer];
    std::memset(full, 'A', sizeof full);
    value = 4;
    int index = 4;
    EXPECT_EQ(app.GetParamInfo(full, 0, &value, &index, 0), 0);
}

// QZ46R2 is both RC-trimmed and an LDO part: with option words that select its RC
// oscillator the converter hands out the RC data area, and its packages come from
// the LDO pin table.
TEST_F(ShippedMcuDriver, RcAndLdoIcGivesBothAreas) {
    ASSERT_EQ(app.InitialAreaInfo("QZ46R2", 0, 0, 0, ""), 1);
    Areas areas;
    GetAreas(app, areas);
    ASSERT_EQ(areas.result, 1);
    ASSERT_NE(areas.rc, nullptr);
    EXPECT_EQ(areas.rcLen, kRcChipSize);
    EXPECT_EQ(app.GetTrimType(nullptr), 1); // the high-speed oscillator is trimmed
    // Its trim switch is 0, which turns the main window's RC calibration on.
    ULONG value = 0;
    ASSERT_EQ(Setting("TRIMICSWITCH", 0, 21, value), 1);
    EXPECT_EQ(value, 0u);

    ASSERT_NE(areas.asic, nullptr);
    ASSERT_EQ(areas.asicLen, PackAreaSize(2));
    EXPECT_EQ(areas.asic[2], 2); // PackageNum
    const std::size_t nameAt = kPackHeaderSize + 1 + 2 + 4;
    EXPECT_STREQ(reinterpret_cast<const char*>(areas.asic + nameAt), "16SOP-L");
    EXPECT_STREQ(reinterpret_cast<const char*>(areas.asic + nameAt + kPackageSize), "20SSOP-L");
}

} // namespace
} // namespace lathom::test
