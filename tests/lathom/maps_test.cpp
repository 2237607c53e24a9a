// Check and ignore maps against the loaded option image.
#include "lathom/AreaInfo.h"
#include "lathom/CheckIgnoreMaps.h"
#include "lathom/Errors.h"
#include "writer/protocol/AreaLayout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace lathom;
using namespace lathom::layout;
using Masks = std::map<std::size_t, std::uint16_t>; // word index -> mask, non-zero words only

// Snapshot of one map of chip 0: the value of its size field, the length of its data field, and
// its non-zero mask words.
struct MapState {
    std::uint32_t size;
    std::uint32_t length;
    Masks masks;
};

// Reads the ignore map when ignore is true, else the check map, picking the matching size and data
// fields of the DDF table.
MapState ReadMap(const CAreaInfo& area, bool ignore) {
    const std::size_t sizeField = ignore ? kIgnoreMapSize : kCheckMapSize;
    const std::size_t dataField = ignore ? kIgnoreMapData : kCheckMapData;
    MapState s{area.GetDdfValue(sizeField, 0), area.GetDdfLength(dataField, 0), {}};
    // The data is read as 128 bytes, the map's full extent, and split into 64 little-endian words;
    // bytes 0x00,0x80 at offsets 4 and 5 become the entry {2, 0x8000}.
    std::vector<std::uint8_t> bytes(128);
    area.GetDdfData(kDdfFields[dataField].name, bytes.data(), bytes.size(), 0);
    for (std::size_t i = 0; i < 64; ++i)
        if (const auto w = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)))
            s.masks[i] = w;
    return s;
}

// Adds the default ignore list to extra by OR: words 0x10 to 0x14 get 0xFFFF and words 0x15 to
// 0x1F get 0xFF00, so an extra 0x00FF at word 0x10 ends as 0xFFFF.
Masks DefaultList(Masks extra = {}) {
    for (std::size_t i = 0x10; i <= 0x1F; ++i)
        extra[i] |= i <= 0x14 ? 0xFFFF : 0xFF00;
    return extra;
}

class MapsTest : public ::testing::Test {
protected:
    void SetUp() override { area.ResetAreas(); }
    // Sets the program index and both map texts for chip 0 before BuildCheckIgnoreMaps is called.
    void Describe(std::uint32_t programIndex, std::string check, std::string ignore) {
        area.SetSetting(kSetProgramIndex, programIndex, 0);
        area.SetText(kTextCheckMap, std::move(check), 0);
        area.SetText(kTextIgnoreMap, std::move(ignore), 0);
    }
    // The option length passed is in bytes, twice the word count, so eight words give 16.
    int Finish(const std::vector<std::uint16_t>& words) {
        return BuildCheckIgnoreMaps(area, words.data(), static_cast<std::uint32_t>(2 * words.size()), 0);
    }
    CAreaInfo area;
};

TEST_F(MapsTest, IgnoreLists) {
    struct Case {
        const char* name;
        std::uint32_t programIndex;
        const char* ignore;
        std::uint32_t optionLength;
        int code;
        std::uint32_t size;
        Masks masks;
    };
    // Program indices 0 and 5 use the default list and 15 and 21 do not; on success the size
    // equals the option length capped at 128, so 200 gives 128.
    const Case cases[] = {
        {"one pair, short option area", 0, "2,0x8000", 8, kOk, 8, {{2, 0x8000}}},
        {"default list appended", 5, "2,0x8000", 64, kOk, 64, DefaultList({{2, 0x8000}})},
        {"default list alone", 5, "", 64, kOk, 64, DefaultList()},
        {"no default list for program index 21", 21, "", 64, kOk, 0, {}},
        {"no default list for program index 15", 15, "1,1", 64, kOk, 64, {{1, 1}}},
        {"default list written within a 32-byte area", 0, "", 32, kOk, 32, DefaultList()},
        {"masks OR together", 15, "1,0x0F,1,0xF0", 8, kOk, 8, {{1, 0xFF}}},
        {"map size capped at the map", 15, "63,0x1234", 200, kOk, 128, {{63, 0x1234}}},
        {"pair with option length 0", 15, "2,0x8000", 0, kBadIgnore, 0, {}},
        {"index not below the length", 15, "8,1", 8, kBadIgnore, 0, {}},
        {"index beyond the 128-byte map", 15, "64,1", 200, kBadIgnore, 0, {}},
        {"missing mask", 15, "2", 8, kBadIgnore, 0, {}},
        {"empty index", 15, ",1", 8, kBadIgnore, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.ResetAreas();
        Describe(c.programIndex, "", c.ignore);
        // One word more than the length needs, so the buffer is never empty even for option length
        // 0.
        std::vector<std::uint16_t> words(c.optionLength / 2 + 1, 0);
        EXPECT_EQ(BuildCheckIgnoreMaps(area, words.data(), c.optionLength, 0), c.code);
        const MapState m = ReadMap(area, true);
        // The data length stays within the 128-byte map whatever the outcome.
        EXPECT_LE(m.length, 128u);
        if (c.code == kOk) {
            EXPECT_EQ(m.size, c.size);
            EXPECT_EQ(m.length, c.size);
            // Only the handed-out part of the map counts.
            Masks visible;
            // A word counts only when its byte offset lies below the size: with size 32 the
            // default list, starting at word 0x10 or byte 32, is wholly cut off.
            for (const auto& [i, w] : c.masks)
                if (2 * i < c.size)
                    visible[i] = w;
            EXPECT_EQ(m.masks, visible);
        }
    }
    EXPECT_EQ(CodeText(kBadIgnore), "Lathom_ERR_0012: Part of Ignore in INI is incorrect");
}

TEST_F(MapsTest, ConditionalCheck) {
    std::vector<std::uint16_t> words(8, 0);
    // The check text reads as tested word 3, mask 0x00FF and allowed values {1,2}, followed by an
    // index and mask pair for word 4.
    Describe(0, "3,0x00FF,{1,2},4,0xFFFF", "");

    // 0x1202 AND 0x00FF is 2, which is in {1,2}, so word 4's mask goes to the check map, whose
    // size is the 16-byte option length.
    words[3] = 0x1202; // tested value 2: the condition holds
    ASSERT_EQ(Finish(words), kOk);
    EXPECT_EQ(ReadMap(area, false).masks, (Masks{{4, 0xFFFF}}));
    EXPECT_EQ(ReadMap(area, false).size, 16u);

    // 0x1205 AND 0x00FF is 5, outside the set, so the check map ends empty and the ignore map
    // holds its own pair plus word 4.
    words[3] = 0x1205; // tested value 5: the masks go to the ignore map instead
    area.SetText(kTextIgnoreMap, "1,0x0001", 0);
    ASSERT_EQ(Finish(words), kOk);
    EXPECT_EQ(ReadMap(area, false).size, 0u);
    EXPECT_EQ(ReadMap(area, false).length, 0u);
    EXPECT_EQ(ReadMap(area, true).masks, (Masks{{1, 0x0001}, {4, 0xFFFF}}));

    // Back to an image whose condition holds: no ignore mask of the previous image
    // may stay behind, or a verify would skip word 4.
    words[3] = 0x1201;
    ASSERT_EQ(Finish(words), kOk);
    EXPECT_EQ(ReadMap(area, false).masks, (Masks{{4, 0xFFFF}}));
    EXPECT_EQ(ReadMap(area, true).masks, (Masks{{1, 0x0001}}));
    // And the same image twice gives the same maps.
    const auto check = ReadMap(area, false).masks, ignore = ReadMap(area, true).masks;
    // Rebuilding from the same image must not accumulate masks.
    ASSERT_EQ(Finish(words), kOk);
    EXPECT_EQ(ReadMap(area, false).masks, check);
    EXPECT_EQ(ReadMap(area, true).masks, ignore);
}

TEST_F(MapsTest, FailedConditionWithEmptyIgnoreTextEndsWithNoIgnoreMap) {
    // As the description rules have it: the empty "Ignore" text that follows clears
    // the masks a failed condition has just added.
    std::vector<std::uint16_t> words(8, 0);
    // The masked value is 5, so the condition fails.
    words[3] = 0x0005;
    Describe(0, "3,0x00FF,{1,2},4,0xFFFF", "");
    ASSERT_EQ(Finish(words), kOk);
    EXPECT_EQ(ReadMap(area, true).size, 0u);
    EXPECT_TRUE(ReadMap(area, false).masks.empty());
}

TEST_F(MapsTest, ConditionsAndTheirErrors) {
    struct Case {
        const char* name;
        const char* check;
        bool withData;
        std::uint32_t optionLength;
        int code;
        Masks check_;
        Masks ignore;
    };
    // Program index 15 keeps the default ignore list out of these results; a plus sign joins two
    // conditions, and with null data every condition is taken as holding.
    const Case cases[] = {
        {"index 0xFF holds without data", "0xFF,0,{},2,0x0F", true, 16, kOk, {{2, 0x0F}}, {}},
        {"no data: every condition holds", "3,0xFF,{9},2,0x0F", false, 16, kOk, {{2, 0x0F}}, {}},
        {"no data and no length: untouched", "3,0xFF,{9},2,0x0F", false, 0, kOk, {}, {}},
        {"two conditions", "1,0xFF,{0},2,0x01+1,0xFF,{7},5,0x02", true, 16, kOk, {}, {{5, 0x02}}},
        {"second condition holds",
         "1,0xFF,{7},2,0x01+1,0xFF,{0},5,0x02",
         true,
         16,
         kOk,
         {{5, 0x02}},
         {{2, 0x01}}},
        {"no mask list", "3,0x00FF,{1,2}", true, 16, kBadConditionalCheck, {}, {}},
        {"tested index beyond the length", "8,0xFF,{0},1,1", true, 16, kBadConditionalCheck, {}, {}},
        {"tested word beyond two words", "3,0xFF,{0},1,1", true, 4, kBadConditionalCheck, {}, {}},
        {"index 0xFF without a mask list", "0xFF,0,{}", true, 4, kBadConditionalCheck, {}, {}},
        {"bad pair in the check map", "1,0xFF,{0},16,1", true, 16, kBadConditionalCheck, {}, {}},
        {"bad pair in the ignore map", "1,0xFF,{7},16,1", true, 16, kBadIgnore, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.ResetAreas();
        Describe(15, c.check, "");
        // The vector holds exactly the words of the option length, so length 4 gives two words and
        // testing word 3 is refused.
        std::vector<std::uint16_t> words(c.optionLength / 2, 0);
        const int code = BuildCheckIgnoreMaps(area, c.withData ? words.data() : nullptr, c.optionLength, 0);
        EXPECT_EQ(code, c.code);
        if (code == kOk) {
            EXPECT_EQ(ReadMap(area, false).masks, c.check_);
            // The ignore map of a failed condition is cleared again by the empty
            // "Ignore" text; look at it right after the check text instead.
            area.ResetAreas();
            area.SetSetting(kSetProgramIndex, 15, 0);
            ParseCheckMap(area, c.check,
                          OptionImage::From(c.withData ? words.data() : nullptr, c.optionLength), 0);
            EXPECT_EQ(ReadMap(area, true).masks, c.ignore);
        }
    }
    EXPECT_EQ(CodeText(kBadConditionalCheck),
              "Lathom_ERR_0013: Part of ConditionalCheck in INI is incorrect");
}

TEST_F(MapsTest, TestedWordMustLieInsideTheCallersData) {
    // Index 5 is below the length in bytes (8) but word 5 is not in the 4 words the
    // caller handed over: refused instead of read.
    std::vector<std::uint16_t> words{0, 0, 0, 0};
    Describe(15, "5,0xFF,{0},1,1", "");
    EXPECT_EQ(Finish(words), kBadConditionalCheck);
    Describe(15, "3,0xFF,{0},1,1", "");
    EXPECT_EQ(Finish(words), kOk);
    // Only the pair's mask at word 1 reaches the check map, as the tested word 3 holds 0, which is
    // in {0}.
    EXPECT_EQ(ReadMap(area, false).masks, (Masks{{1, 1}}));
}

// Program indices 15 to 26 inclusive go without the default list; every other index below 40 uses
// it.
TEST(DefaultIgnoreList, ProgramIndexFamilies) {
    for (std::uint32_t p = 0; p < 40; ++p)
        EXPECT_EQ(UsesDefaultIgnoreList(p), p < 15 || p > 26) << p;
}

} // namespace
