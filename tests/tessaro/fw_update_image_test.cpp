// The firmware image the update writes: only a whole, well-formed file inside the
// application area is accepted, so a bad file is refused before anything is erased.
#include "tessaro/settings/FWUpdateImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace fwupdate;

// One record with its checksum.
std::string Rec(unsigned type, unsigned addr, std::vector<unsigned> data) {
    // The checksum covers the byte count, both address bytes and the type, then each data byte is
    // added in the loop. Example: Rec(0, 0x1200, {0x12}) sums 0x01 + 0x12 + 0x00 + 0x00 + 0x12 =
    // 0x25, giving checksum 0x100 - 0x25 = 0xDB.
    unsigned sum = static_cast<unsigned>(data.size()) + (addr >> 8) + (addr & 0xFF) + type;
    char buf[16];
    // The address is masked to 16 bits so the header always has the same width and fits buf: a
    // colon, eight hex digits and the terminator.
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(data.size()), addr & 0xFFFF, type);
    std::string line = buf;
    for (unsigned b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
        sum += b;
    }
    // The outer mask turns a sum whose low byte is zero into checksum 00 rather than 100.
    std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + buf + "\r\n";
}
// The end-of-file record has no data, type 01 and checksum FF.
const std::string kEnd = ":00000001FF\r\n";

struct ImageCase {
    const char* name;
    std::string text;
    bool valid;
};

class FirmwareImageTable : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FirmwareImageTable, AcceptsOnlyAWholeFileInsideTheArea) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "fwimage";
    std::filesystem::create_directories(dir);
    const auto path = dir / (std::string(GetParam().name) + ".hex");
    // Each case writes its own file, named after the case, into one shared folder; binary mode
    // keeps the CR LF endings as written.
    std::ofstream(path, std::ios::binary) << GetParam().text;
    const auto image = LoadFirmwareImage(path.string());
    ASSERT_EQ(image.has_value(), GetParam().valid);
    if (image) {
        // Index 0 stands for address 0x1200 and the last index for 0xF9FF; a byte that no record
        // wrote is expected to read 0xFF.
        ASSERT_EQ(image->size(), kFwImageSize);
        EXPECT_EQ((*image)[0], 0x12);                // 0x1200
        EXPECT_EQ((*image)[kFwImageSize - 1], 0x34); // 0xF9FF
        EXPECT_EQ((*image)[1], 0xFF);                // unwritten
    }
}

// These two single-byte records fill the first and the last address of the area.
const std::string kFirst = Rec(0, 0x1200, {0x12});
const std::string kLast = Rec(0, 0xF9FF, {0x34});

// CrossesTheEnd writes two bytes from 0xF9FF, reaching 0xFA00. InAnotherSegment uses a type-4
// record to set the upper address to 1, so 0x1200 becomes 0x11200. DamagedChecksum repeats kLast's
// record with D4, while its sum 0x22D needs D3. StartRecordOfTwoBytes gives a type-3 record two
// data bytes where the accepted case gives four.
INSTANTIATE_TEST_SUITE_P(
    Files, FirmwareImageTable,
    ::testing::Values(
        ImageCase{"Whole", kFirst + kLast + kEnd, true},
        ImageCase{"WithLinearZero", Rec(4, 0, {0, 0}) + kFirst + kLast + kEnd, true},
        ImageCase{"WithSegmentZero", Rec(2, 0, {0, 0}) + kFirst + kLast + kEnd, true},
        ImageCase{"NoEndRecord", kFirst + kLast, false},
        ImageCase{"StartSegmentRecord", kFirst + Rec(3, 0, {0, 0, 0x12, 0}) + kLast + kEnd, true},
        ImageCase{"StartLinearRecordFirst", Rec(5, 0, {0, 0, 0x12, 0}) + kFirst + kLast + kEnd, true},
        ImageCase{"StartRecordOfTwoBytes", kFirst + Rec(3, 0, {0x12, 0}) + kLast + kEnd, false},
        ImageCase{"UnknownRecordType", kFirst + Rec(6, 0, {}) + kLast + kEnd, false},
        ImageCase{"BelowTheArea", Rec(0, 0x11FF, {0xAA}) + kFirst + kLast + kEnd, false},
        ImageCase{"CrossesTheEnd", kFirst + kLast + Rec(0, 0xF9FF, {1, 2}) + kEnd, false},
        ImageCase{"PastTheEnd", kFirst + kLast + Rec(0, 0xFA00, {1}) + kEnd, false},
        ImageCase{"InAnotherSegment", kFirst + kLast + Rec(4, 0, {0, 1}) + Rec(0, 0x1200, {1}) + kEnd, false},
        ImageCase{"DamagedChecksum", kFirst + ":01F9FF0034D4\r\n" + kEnd, false},
        ImageCase{"Empty", "", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FirmwareImage, MissingFileIsRefused) {
    EXPECT_FALSE(LoadFirmwareImage((std::filesystem::path(::testing::TempDir()) / "no-such.hex").string()));
}

} // namespace

namespace {

// Reads the firmware file kept in the source tree's data folder, so the shipped image must pass
// the same checks as the table above.
TEST(FirmwareImage, ShippedStandardImageIsAccepted) {
    const auto image =
        fwupdate::LoadFirmwareImage(std::string(QUILLON_SOURCE_DIR) + "/data/WriterFW/Kestrane_012D.hex");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), fwupdate::kFwImageSize);
}

} // namespace
