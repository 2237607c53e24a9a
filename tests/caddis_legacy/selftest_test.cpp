// The self-tests on a healthy emulator, and the failure each reports for a
// broken one.
#include "LegacyFixture.h"

namespace legacytest {
namespace {

// Every self-test returns 0 on a healthy device and _reset_io_option returns 1, and none of them
// may raise a message box or leave a bus violation, so a passing run is silent.
TEST_P(BothPorts, HealthyEmulatorPassesEverySelfTest) {
    EXPECT_EQ(CADDIS(Test_system_space)(), 0);
    EXPECT_EQ(CADDIS(Test_data_space)(), 0);
    EXPECT_EQ(CADDIS(Test_trace_space)(), 0);
    EXPECT_EQ(CADDIS(Test_uc_resource_option)(), 0);
    EXPECT_EQ(CADDIS(Test_code_space)(), 0);
    EXPECT_EQ(CADDIS(_reset_io_option)(), 1);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Bus().Violations().empty());
}

// One stuck-bit case holds the self-test to run, the number it must return to show where the bit
// failed, and the config mode the device must be left in.
struct Broken {
    const char* name;
    sim::StuckBits stuck;
    std::function<int()> test;
    int result;
    bool configModeAfter;
};

TEST_P(BothPorts, BrokenBitsAreReportedByWhere) {
    const std::vector<Broken> cases = {
        {"StackPointer", {3, 5, 0, 0x04, 0x04}, [] { return CADDIS(Test_system_space)(); }, 3, false},
        {"SecondByteOfARecord", {2, 1, 1, 0x01, 0x00}, [] { return CADDIS(_test)(2, 0, 10, 5); }, 2, false},
        {"ResourceOption",
         {1, 0x1F6D, 0, 0x10, 0x00},
         [] { return CADDIS(Test_uc_resource_option)(); },
         1,
         false},
        {"BreakBlock", {3, 0x125, 0, 0x80, 0x00}, [] { return CADDIS(Test_system_space)(); }, 17, false},
        {"DataRam", {1, 0x541, 0, 0x02, 0x02}, [] { return CADDIS(Test_data_space)(); }, 1, false},
        {"CodeLane1", {0, 0x77, 1, 0x01, 0x01}, [] { return CADDIS(Test_code_space)(); }, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first gives each case exactly one stuck bit, since a bit left over from an
        // earlier case would change what the later tests return.
        Device().ClearStuck();
        Device().AddStuck(c.stuck);
        EXPECT_EQ(c.test(), c.result);
        EXPECT_EQ(Device().ConfigMode(), c.configModeAfter);
    }
}

TEST_P(BothPorts, MaskHelpersCompareOnlyTheMaskedBits) {
    const BYTE data[] = {0x5F, 0x55, 0x75};
    // The result is 1 when every byte equals the value in the masked bits, else 0. Here 0x55
    // against 0x5F differs in 0x0A, which is inside mask 0x0F, so the result is 0.
    EXPECT_EQ(CADDIS(_mask_compare)(0x55, data, 3, 0x0F), 0);
    EXPECT_EQ(CADDIS(_mask_compare)(0x55, data, 2, 0x0F), 0);
    EXPECT_EQ(CADDIS(_mask_compare)(0x15, data + 1, 2, 0x0F), 1);
    // 0x10000 cut to 16 bits is a count of 0, and comparing no bytes counts as a match.
    EXPECT_EQ(CADDIS(_mask_compare)(0x15, data, 0x10000, 0x0F), 1) << "n is taken as 16 bits";
    EXPECT_EQ(CADDIS(_mask_test)(1, 0x400, 16, 0xFF, 1), 1);
    Device().AddStuck({1, 0x403, 0, 0x80, 0x00});
    EXPECT_EQ(CADDIS(_mask_test)(1, 0x400, 16, 0xFF, 1), 0);
    EXPECT_EQ(CADDIS(_range_test)(1, 0x600, 4, 0x3C), 1);
}

} // namespace
} // namespace legacytest
