// The area store: field tables, sizes, check sums, settings and text slots.
#include "lathom/AreaInfo.h"
#include "lathom/Errors.h"

#include <gtest/gtest.h>

#include <random>

namespace lathom {
namespace {

using namespace layout;

// Builds every area into a fresh AreaBuffers and returns only its DDF bytes. A build that does not
// return kOk fails the calling test through EXPECT_EQ, but the helper still returns whatever the
// buffer holds.
std::vector<std::uint8_t> ChipDdf(const CAreaInfo& a) {
    AreaBuffers b;
    EXPECT_EQ(a.BuildAreaData(b), kOk);
    return b.ddf;
}

// Sets the four variable-length fields of `chip` to length zero. A refused set stops only this
// helper, because ASSERT_TRUE in a void function returns from that function; the calling test goes
// on.
void EmptyVariableFields(CAreaInfo& a, unsigned chip) {
    for (std::size_t i : {kLockMapData, kIgnoreMapData, kCheckMapData, kEncodeOptionTable})
        ASSERT_TRUE(a.SetDdfData(i, nullptr, 0, chip));
}

// Worked sizes: a reset chip builds 1607 DDF bytes with every field at its maximum. Emptying the
// four variable fields leaves 287, so those fields can hold at most 1607 - 287 = 1320 bytes.
TEST(AreaStore, ChipSizesFollowTheVariableFields) {
    CAreaInfo a;
    a.ResetAreas();
    EXPECT_EQ(ChipDdf(a).size(), 1607u); // a fresh table: every field at its maximum
    EmptyVariableFields(a, 0);
    EXPECT_EQ(ChipDdf(a).size(), 287u);
    // Area 1 with middle argument 0 asks for the whole DDF size of chip 0, which must match the
    // built length.
    EXPECT_EQ(a.GetAreaSize(1, 0, 0), 287u);
    EXPECT_EQ(a.GetDdfOffset("IgnoreMapSize", 0), 123u);
    EXPECT_EQ(a.GetDdfOffset("version", 0), 14u);

    // Two chips at their maximum pass the 1792-byte limit.
    a.ResetAreas();
    // InitOtherChip adds chip 1 at its maximum, so the build needs 2 x 1607 = 3214 bytes. Emptying
    // chip 0 still needs 287 + 1607 = 1894, and only emptying both (574 bytes) fits under 1792.
    a.InitOtherChip();
    AreaBuffers b;
    EXPECT_EQ(a.BuildAreaData(b), kBufferNotEnough);
    EmptyVariableFields(a, 0);
    EXPECT_EQ(a.BuildAreaData(b), kBufferNotEnough); // 287 + 1607
    EmptyVariableFields(a, 1);
    ASSERT_EQ(a.BuildAreaData(b), kOk);
    EXPECT_EQ(b.ddf.size(), 2 * 287u);
}

TEST(AreaStore, SetDdfDataLengthRules) {
    CAreaInfo a;
    a.ResetAreas();
    const std::uint8_t five[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
    // Longer than the field: cut to its width.
    ASSERT_TRUE(a.SetDdfData("Version", five, 5, 0));
    EXPECT_EQ(a.GetDdfValue(kVersion, 0), 0x11u);
    // Shorter than a fixed field: zeros after.
    ASSERT_TRUE(a.SetDdfData("DataSize", five, 3, 0));
    // The second write is shorter than the first, so the 0x33 left from it is zeroed. Bytes 11 22
    // 00 read back little-endian as 0x2211.
    ASSERT_TRUE(a.SetDdfData("DataSize", five, 2, 0));
    EXPECT_EQ(a.GetDdfValue(kDataSize, 0), 0x2211u);
    // -1 keeps a variable field's length and overwrites that many bytes.
    ASSERT_TRUE(a.SetDdfData(kLockMapData, five, 3, 0));
    // Length -1 reuses the stored length 3, so the bytes from five+2 (0x33, 0x44, 0x55) replace
    // the first three.
    ASSERT_TRUE(a.SetDdfData(kLockMapData, five + 2, -1, 0));
    EXPECT_EQ(a.GetDdfLength(kLockMapData, 0), 3u);
    std::uint8_t lock[3];
    ASSERT_TRUE(a.GetDdfData("LockMapData", lock, 3, 0));
    EXPECT_EQ(lock[0], 0x33);
    EXPECT_EQ(lock[2], 0x55);
    // A negative length other than -1 is refused, not taken as a huge count.
    EXPECT_FALSE(a.SetDdfData(kLockMapData, five, -2, 0));
    EXPECT_FALSE(a.SetDdfData(kVersion, five, -100000, 0));
    EXPECT_FALSE(a.SetDdfData("NoSuchField", five, 1, 0));
    // No InitOtherChip was called, so chip 1 does not exist and the set is refused.
    EXPECT_FALSE(a.SetDdfData("Version", five, 1, 1)); // no second chip
}

TEST(AreaStore, CheckSumsCancelEveryChipAndGroup) {
    // Fixed seed 7 makes the random fields the same on every run. Even rounds have RC data and odd
    // rounds do not.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        CAreaInfo a;
        a.ResetAreas();
        a.InitOtherChip();
        const bool hasRcData = round % 2 == 0;
        for (unsigned chip = 0; chip < 2; ++chip) {
            for (std::size_t i = 0; i < kDdfFieldCount; ++i) {
                std::vector<std::uint8_t> bytes(kDdfFields[i].maxLen);
                for (auto& b : bytes)
                    b = static_cast<std::uint8_t>(rng());
                // Variable fields get at most a quarter of their maximum, so each chip stays near
                // 287 + 1320/4 = 617 bytes. Two chips then fit under 1792, and the build result
                // depends only on the RC data.
                const int len = kDdfFields[i].variable ? static_cast<int>(rng() % (bytes.size() / 4 + 1))
                                                       : static_cast<int>(bytes.size());
                a.SetDdfData(i, bytes.data(), len, chip);
            }
            for (std::size_t i = 0; i < kRcFieldCount; ++i)
                a.SetRcValue(i, static_cast<std::uint32_t>(rng()), chip);
        }
        a.SetSetting(kSetHasRcData, hasRcData ? 1 : 0, 0);
        a.SetSetting(kSetHasRcData, hasRcData ? 1 : 0, 1);
        a.UpdateCheckSums();
        AreaBuffers b;
        // Each chip's RC area is 218 bytes (see RcFieldsSettingsAndTexts), so two come to 436.
        // That is past 256, yet the check sums below are still tested, since they come from
        // UpdateCheckSums on the stored fields.
        ASSERT_EQ(a.BuildAreaData(b), hasRcData ? kBufferNotEnough : kOk); // two RC chips pass 256 bytes
        for (unsigned chip = 0; chip < 2; ++chip) {
            std::vector<std::uint8_t> ddf;
            // Rebuilds each chip's DDF by concatenating every field at its current length through
            // the getters, independent of the build above, which may have failed.
            for (std::size_t i = 0; i < kDdfFieldCount; ++i) {
                std::vector<std::uint8_t> f(a.GetDdfLength(i, chip));
                a.GetDdfData(kDdfFields[i].name, f.data(), f.size(), chip);
                ddf.insert(ddf.end(), f.begin(), f.end());
            }
            EXPECT_TRUE(CheckSumHolds(ddf)) << "chip " << chip;
            std::size_t first = 0;
            for (std::size_t g = 0; g < kRcGroupCount; ++g) {
                const auto rc = a.RcBytes(chip);
                // A group runs from the field after the previous group's check sum through the two
                // bytes of its own check sum.
                const std::size_t begin = RcOffset(first), end = RcOffset(kRcGroupCheckSum[g]) + 2;
                const auto group = rc.subspan(begin, end - begin);
                if (hasRcData)
                    EXPECT_TRUE(CheckSumHolds(group)) << "group " << g + 1;
                else
                    EXPECT_EQ(a.GetRcValue(kRcGroupCheckSum[g], chip), 0u) << "group " << g + 1;
                // The next group starts at the field just after this group's check sum.
                first = kRcGroupCheckSum[g] + 1;
            }
        }
    }
}

TEST(AreaStore, BuiltAreaIsReadableThroughTheSharedLayout) {
    CAreaInfo a;
    a.ResetAreas();
    const std::vector<std::uint8_t> lock(1000, 0xA5), map(64, 0x11), table(3, 0x3F);
    a.SetDdfData(kLockMapData, lock.data(), 1000, 0);
    // Only the low byte of 1000 (232) goes into the size field, yet the located lock span below
    // must still be 1000 bytes.
    a.SetDdfValue(kLockMapSize, 1000 & 0xFF, 0);
    a.SetDdfValue(kIgnoreMapSize, 64, 0);
    a.SetDdfData(kIgnoreMapData, map.data(), 64, 0);
    a.SetDdfData(kCheckMapData, nullptr, 0, 0);
    a.SetDdfValue(kEncodeOptionSize, 3, 0);
    a.SetDdfData(kEncodeOptionTable, table.data(), 3, 0);
    // DDSize holds the chip's whole DDF size, and the power-on pointer holds the CommandSize
    // offset. LocateDdfFields is expected to find that same offset.
    a.SetDdfValue(kDDSize, a.GetAreaSize(1, 0, 0), 0);
    a.SetDdfValue(kPowerOnCmdPtr, a.GetDdfOffset(kCommandSize, 0), 0);
    a.UpdateCheckSums();
    const auto ddf = ChipDdf(a);
    const auto spans = LocateDdfFields(ddf);
    ASSERT_TRUE(spans);
    EXPECT_EQ(spans->length[kLockMapData], 1000u);
    EXPECT_EQ(spans->length[kIgnoreMapData], 64u);
    EXPECT_EQ(spans->offset[kCommandSize], a.GetDdfOffset(kCommandSize, 0));
    EXPECT_EQ(spans->total, ddf.size());
}

TEST(AreaStore, RcFieldsSettingsAndTexts) {
    CAreaInfo a;
    a.ResetAreas();
    const std::uint8_t four[4] = {0x01, 0x02, 0x03, 0x04};
    ASSERT_TRUE(a.SetRcData("IRCTimer", four, 4, 0));
    // IRCTimer is two bytes wide, so of 01 02 03 04 only 0x0201 is kept. CalibrationProtectAddr
    // keeps three bytes, 0x030201.
    EXPECT_EQ(a.GetRcValue(*CAreaInfo::RcIndex("IRCTimer"), 0), 0x0201u);
    ASSERT_TRUE(a.SetRcData("CalibrationProtectAddr", four, 4, 0));
    EXPECT_EQ(a.GetRcValue(*CAreaInfo::RcIndex("CalibrationProtectAddr"), 0), 0x030201u);
    EXPECT_EQ(*CAreaInfo::RcIndex("reserve"), 80u); // the 25-byte one
    // RC group sizes for a fresh chip are 11, 52, 96 and 59 bytes, and the whole RC area (group 0)
    // is 218. Area 3, the package area, is 18 bytes.
    EXPECT_EQ(a.GetAreaSize(2, 1, 0), 11u);
    EXPECT_EQ(a.GetAreaSize(2, 2, 0), 52u);
    EXPECT_EQ(a.GetAreaSize(2, 3, 0), 96u);
    EXPECT_EQ(a.GetAreaSize(2, 6, 0), 59u);
    EXPECT_EQ(a.GetAreaSize(2, 0, 0), 218u);
    EXPECT_EQ(a.GetAreaSize(3, 0, 0), 18u);

    // Setting 26 does not exist: setting it fails and reading it gives kNoSuchSetting.
    EXPECT_FALSE(a.SetSetting(26, 1, 0));
    EXPECT_EQ(a.GetSetting(26, 0), kNoSuchSetting);
    // Setting 23 keeps only its low byte (0x1FF becomes 0xFF), while setting 44 keeps the full
    // 0x1FF.
    EXPECT_TRUE(a.SetSetting(23, 0x1FF, 0));
    EXPECT_EQ(a.GetSetting(23, 0), 0xFFu);
    EXPECT_TRUE(a.SetSetting(44, 0x1FF, 0));
    EXPECT_EQ(a.GetSetting(44, 0), 0x1FFu);
    EXPECT_FALSE(a.SetSetting(0, 1, 1)); // no second chip
    // Text slot 8 is refused and reads back empty, while slot 10 stores its text.
    EXPECT_FALSE(a.SetText(8, "x", 0));
    EXPECT_EQ(a.GetText(8, 0), "");
    EXPECT_TRUE(a.SetText(10, "x", 0));
    EXPECT_EQ(a.GetText(10, 0), "x");
}

TEST(AreaStore, PackageAreaWithoutPackages) {
    CAreaInfo a;
    a.ResetAreas();
    a.UpdateCheckSums();
    AreaBuffers b;
    ASSERT_EQ(a.BuildAreaData(b), kOk);
    // The package area starts with its own length, 18. With no packages its check sum at byte 16
    // is 0, and without RC data no RC bytes are built.
    ASSERT_EQ(b.asic.size(), 18u);
    EXPECT_EQ(b.asic[0], 18);
    EXPECT_EQ(b.asic[2], 0);
    EXPECT_EQ(b.asic[16], 0); // no packages: check sum 0
    EXPECT_TRUE(b.rc.empty());
}

TEST(AreaStore, DumpPagesAndByteFormat) {
    auto startsWith = [](const std::string& text, std::string_view head) { return text.rfind(head, 0) == 0; };
    auto endsWith = [](const std::string& text, std::string_view tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    CAreaInfo a;
    a.ResetAreas();
    EmptyVariableFields(a, 0);
    // Byte format, traced: values print in hex without leading zeros, each followed by a space,
    // and " @ " comes after every eighth byte. "AB" is 41 42, followed by zeros.
    ASSERT_TRUE(a.SetDdfData("DeviceName", "AB", 2, 0));
    ASSERT_TRUE(a.SetDdfValue(kVersion, 0x1F, 0));
    std::vector<std::string> pages = a.DumpDdf();
    // A box after the field with index 40 and after the one with index 80, then the rest.
    ASSERT_EQ(pages.size(), 3u);
    // The first page begins with the box title and a blank line, then one name(length):bytes line
    // per field.
    EXPECT_TRUE(startsWith(pages[0], "==== DDF ====\n\nDDSize(2):0 0 \n"
                                     "DeviceName(12):41 42 0 0 0 0 0 0  @ 0 0 0 0 \nVersion(1):1F \n"));
    EXPECT_TRUE(endsWith(pages[0], "\nClockWidth(1):0 \n"));
    EXPECT_TRUE(startsWith(pages[1], "==== DDF (continue) ====\n\nWriteSetup(1):0 \n"));
    EXPECT_NE(pages[1].find("\nLockMapData(0):\n"), std::string::npos); // an empty field: name and length
    EXPECT_TRUE(endsWith(pages[1], "\nReserved(38):0 0 0 0 0 0 0 0  @ 0 0 0 0 0 0 0 0  @ 0 0 0 0 0 0 0 0  @ "
                                   "0 0 0 0 0 0 0 0  @ 0 0 0 0 0 0 \n"));
    EXPECT_TRUE(startsWith(pages[2], "==== DDF (continue) ====\n\nBodyPropertyFlag(1):0 \n"));
    EXPECT_TRUE(endsWith(pages[2], "\nCheckSum(2):0 0 \n"));

    // A second body gets its own pages; RC data adds one box per chip.
    a.InitOtherChip();
    ASSERT_TRUE(a.SetSetting(kSetHasRcData, 1, 0));
    pages = a.DumpDdf();
    ASSERT_EQ(pages.size(), 8u);
    EXPECT_TRUE(startsWith(pages[3], "==== DDF2 ====\n\nDDSize(2):"));
    EXPECT_TRUE(startsWith(pages[4], "==== DDF2 (continue) ====\n\nWriteSetup(1):"));
    EXPECT_TRUE(startsWith(pages[6], "==== RC Data Area ====\n\nLength(1):0 \n"));
    EXPECT_TRUE(startsWith(pages[7], "==== RC Data Area 2 ====\n\nLength(1):0 \n"));
}

} // namespace
} // namespace lathom
