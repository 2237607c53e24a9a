// The report lengths the HID layer reads from a report descriptor: the boot
// loader's face is matched by them.
#include "pindle/ReportDescriptor.h"
#include "tests/support/named_case.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quillon_test::PrintTo; // cases show by name in test listings

// Feeds report descriptors to pindle::ParseReportDescriptor and compares the input and output
// lengths it returns with each row. Vendor builds a descriptor that differs only in three field
// counts, so rows can vary just those. Other rows hand-build byte lists for cases Vendor cannot
// express.
struct DescriptorCase {
    const char* name;
    std::vector<BYTE> descriptor;
    WORD input;
    WORD output;
};

class Descriptor : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(Descriptor, LengthsWithTheReportIdByte) {
    const auto& c = GetParam();
    // Only the input and output lengths are compared; nothing else the parser returns is checked.
    const auto lengths = pindle::ParseReportDescriptor(c.descriptor);
    EXPECT_EQ(lengths.input, c.input);
    EXPECT_EQ(lengths.output, c.output);
}

// Vendor page, application collection, 8-bit fields of the given counts.
std::vector<BYTE> Vendor(BYTE inCount, BYTE outCount, BYTE featureCount = 8) {
    return {0x06, 0x00, 0xFF, 0x09, 0x01,    0xA1,         0x01, 0x75, 0x08, 0x15, 0x00,
            0x26, 0xFF, 0x00, 0x95, inCount, 0x09,         0x01, 0x81, 0x02, 0x95, outCount,
            0x09, 0x01, 0x91, 0x02, 0x95,    featureCount, 0x09, 0x01, 0xB1, 0x02, 0xC0};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Descriptor,
    ::testing::Values(DescriptorCase{"BootLoaderFace", Vendor(64, 64), 65, 65},
                      DescriptorCase{"ShortReports", Vendor(63, 63), 64, 64},
                      DescriptorCase{"FeatureOnlyCountsForNeither", Vendor(64, 64, 200), 65, 65},
                      DescriptorCase{"NoOutputReport", {0x75, 0x08, 0x95, 0x40, 0x81, 0x02}, 65, 0},
                      DescriptorCase{"LongestOfNumberedReports",
                                     {0x85, 0x01, 0x75, 0x08, 0x95, 0x10, 0x81, 0x02, 0x85, 0x02, 0x95, 0x20,
                                      0x81, 0x02},
                                     33,
                                     0},
                      DescriptorCase{"TruncatedItemStopsTheWalk", {0x75, 0x08, 0x95, 0x40, 0x81}, 0, 0},
                      DescriptorCase{"Empty", {}, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
