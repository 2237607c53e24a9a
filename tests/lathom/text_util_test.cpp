// Text rules of the driver descriptions.
#include "lathom/TextUtil.h"

#include <gtest/gtest.h>

namespace lathom {
namespace {

// String2Data trims spaces and reads hex when it sees a 0x or 0X prefix or an H suffix. It stops
// at the first character that is not a digit, so "12abc" gives 12, and text with no digits gives
// 0. Values past 32 bits saturate.
TEST(TextUtil, String2DataReadsDecimalOrHex) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"12", 12},
        {" 0x1f ", 0x1F},
        {"1FH", 0x1F},
        {"0X10", 0x10},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"8000000", 8000000},
        {"0x", 0},
        {"5 ; note", 5},
        {"0xFFFFFFFF", 0xFFFFFFFF},
        // Too large for 32 bits: the largest number, never wrapped round to a small one.
        {"4294967296", 0xFFFFFFFF},
        {"99999999999", 0xFFFFFFFF},
        {"0x123456789", 0xFFFFFFFF},
        {"100000000H", 0xFFFFFFFF},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(String2Data(text), value) << text;
}

// GetToken returns the trimmed text before the delimiter and leaves the rest without leading
// spaces. With no delimiter it takes everything, and on empty text it returns empty.
TEST(TextUtil, GetTokenTrimsAndLeavesTheRest) {
    std::string text = "  a , b ,c  ";
    EXPECT_EQ(GetToken(text, ","), "a");
    EXPECT_EQ(text, "b ,c");
    EXPECT_EQ(GetToken(text, ","), "b");
    EXPECT_EQ(GetToken(text, ","), "c");
    EXPECT_EQ(text, "");
    EXPECT_EQ(GetToken(text, ","), "");
}

// GetBraced skips text before the first brace and counts nesting to find the matching close. Text
// with no brace stays untouched, and an unclosed brace takes all the rest.
TEST(TextUtil, GetBracedCountsNesting) {
    std::string text = "x{a{b}c}rest";
    EXPECT_EQ(GetBraced(text), "a{b}c");
    EXPECT_EQ(text, "rest");
    std::string none = "plain";
    EXPECT_EQ(GetBraced(none), "");
    EXPECT_EQ(none, "plain");
    std::string open = "{abc";
    EXPECT_EQ(GetBraced(open), "abc");
    EXPECT_EQ(open, "");
}

TEST(TextUtil, HexToBytesReadsPairsFromTheRight) {
    std::vector<std::uint8_t> out;
    // A 0x prefix is required. Digits pair from the right, so "0x123" splits as 23 and then 01.
    // With false the bytes come out low first, and with true in written order.
    ASSERT_TRUE(HexToBytes("0x123", out, false));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x23, 0x01}));
    ASSERT_TRUE(HexToBytes("0xA5B6", out, true));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xA5, 0xB6}));
    EXPECT_FALSE(HexToBytes("A5", out, false));
    EXPECT_FALSE(HexToBytes("0xG1", out, false));
}

TEST(TextUtil, MaxValueForBitsNeverShiftsPastTheWord) {
    // Types 0, 12 and 14 give 1023 whatever the bit count. Type 1 gives 2^bits - 1 capped at 32
    // bits, and only the low byte of the count counts, so 0x108 acts as 8.
    const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> cases[] = {
        {0, 4, 1023},        {12, 40, 1023},      {14, 0, 1023},
        {1, 0, 0},           {1, 1, 1},           {1, 12, 0xFFF},
        {1, 31, 0x7FFFFFFF}, {1, 32, 0xFFFFFFFF}, {1, 255, 0xFFFFFFFF},
        {1, 0x108, 0xFF},
    };
    for (const auto& [type, bits, value] : cases)
        EXPECT_EQ(MaxValueForBits(type, bits), value) << type << "/" << bits;
}

TEST(TextUtil, MaskShiftAndRoundUp) {
    // The outputs are preset to 9 to prove they are overwritten. 0x70 has three set bits starting
    // at bit 4, and a mask past the low byte gives 0 and 0.
    std::uint8_t count = 9, first = 9;
    GetMaskShift(0x70, count, first);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(first, 4);
    GetMaskShift(0x100, count, first);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(RoundUp(0x801, 256), 0x900u);
    EXPECT_EQ(RoundUp(0x800, 256), 0x800u);
}

} // namespace
} // namespace lathom
