// Trim records built from the option words, and the trim condition of one kind.
#include "lathom/AreaInfo.h"
#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/TrimRecords.h"
#include "writer/protocol/AreaLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace lathom;
using Bytes = std::vector<std::uint8_t>;

// Word 1 of the fixture is 0x1234, and 0x1234 & 0xF0 = 0x30, which equals the value, so this entry
// matches.
TrimEntry Golden() {
    TrimEntry e;
    e.wordIndex = 1;
    e.mask = 0x00F0;
    e.value = 0x0030;
    e.kind = 1;
    e.addresses = "0x10,0x20,0x30,0x40";
    e.bytes = "0x5A";
    return e;
}

// The record is kind 1, then length 17, then four 3-byte little-endian addresses, then the data
// byte 0x5A, then a little-endian sum of all earlier bytes: 1 + 0x11 + 0x10 + 0x20 + 0x30 + 0x40 +
// 0x5A = 0x010C.
const Bytes kGoldenRecord{0x01, 0x11, 0x10, 0x00, 0x00, 0x20, 0x00, 0x00, 0x30,
                          0x00, 0x00, 0x40, 0x00, 0x00, 0x5A, 0x0C, 0x01};

class TrimTest : public ::testing::Test {
protected:
    void SetUp() override { area.ResetAreas(); }
    bool Get(const std::vector<std::uint16_t>& words, Bytes& out, std::uint32_t byteCount = 0) {
        // Presetting a stale byte shows that the call replaces the output instead of appending to
        // it. A byte count of 0 here means all words, two bytes each.
        out = {0xEE}; // whatever the caller had before
        return GetTrimData(area, words.data(),
                           byteCount ? byteCount : static_cast<std::uint32_t>(2 * words.size()), out);
    }
    CAreaInfo area;
    std::vector<std::uint16_t> words{0x0000, 0x1234, 0x0000, 0x0000};
};

TEST_F(TrimTest, GoldenRecord) {
    area.Trims().push_back(Golden());
    Bytes out;
    ASSERT_TRUE(Get(words, out));
    EXPECT_EQ(out, kGoldenRecord);

    // 0x1204 & 0xF0 = 0x00, which is not 0x30.
    words[1] = 0x1204; // the condition does not hold: no record, still success
    ASSERT_TRUE(Get(words, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(TrimTest, BaseOffsetMovesAddressesOnly) {
    TrimEntry e = Golden();
    e.pairs = "0x05.0x1234";
    area.Trims().push_back(e);
    // 0x8000 is added to every address, so 0x10 becomes 0x10, 0x80, 0x00. The pair adds 3 address
    // bytes and 2 value bytes, making the record 17 + 5 = 22 bytes long.
    area.SetSetting(kSetOptionChipAddr, 0x8000, 0);
    Bytes out;
    ASSERT_TRUE(Get(words, out));
    ASSERT_EQ(out.size(), 22u);
    EXPECT_EQ(out[1], 22);
    EXPECT_EQ(Bytes(out.begin() + 2, out.begin() + 5), (Bytes{0x10, 0x80, 0x00}));
    EXPECT_EQ(Bytes(out.begin() + 14, out.begin() + 19),
              (Bytes{0x05, 0x80, 0x00, 0x34, 0x12})); // value unmoved
    EXPECT_EQ(out[19], 0x5A);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 20; ++i)
        sum += out[i];
    EXPECT_EQ(out[20] | (out[21] << 8), static_cast<int>(sum & 0xFFFF));
}

TEST_F(TrimTest, TwoMatchingEntriesGiveTwoRecords) {
    area.Trims().push_back(Golden());
    TrimEntry second = Golden();
    second.kind = 2;
    second.bytes = "";
    area.Trims().push_back(second);
    Bytes out;
    ASSERT_TRUE(Get(words, out));
    // Matching records are chained back to back. The second has no data byte, so it is 16 bytes
    // long.
    ASSERT_EQ(out.size(), 17u + 16u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 17), kGoldenRecord);
    EXPECT_EQ(out[17], 2);
    EXPECT_EQ(out[18], 16); // the writer walks the chain by this byte
}

TEST_F(TrimTest, BlankListsHoldNothing) {
    struct Case {
        const char* pairs;
        const char* bytes;
        Bytes record;
    };
    Bytes noBytes{0x01, 0x10, 0x10, 0x00, 0x00, 0x20, 0x00, 0x00, 0x30, 0x00, 0x00, 0x40, 0x00, 0x00};
    // Without 0x5A the sum loses 0x5A, and the length byte drops from 0x11 to 0x10, which takes
    // away 1 more: 0x10C - 0x5A - 1 = 0xB1.
    const std::uint32_t sum = 0x10C - 0x5A - 1; // one byte fewer, length 16
    noBytes.push_back(static_cast<std::uint8_t>(sum));
    noBytes.push_back(static_cast<std::uint8_t>(sum >> 8));
    const Case cases[] = {
        {" ", "0x5A", kGoldenRecord},
        {" \t ", "0x5A", kGoldenRecord},
        {"", " ", noBytes},
        {"  ", "  ", noBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pairs '" << c.pairs << "' bytes '" << c.bytes << "'");
        TrimEntry e = Golden();
        e.pairs = c.pairs;
        e.bytes = c.bytes;
        area.Trims() = {e};
        Bytes out;
        ASSERT_TRUE(Get(words, out));
        EXPECT_EQ(out, c.record);
    }
}

// Each case puts a failing entry after a matching Golden, so the record already built must also be
// discarded.
TEST_F(TrimTest, FailuresHandOutNothing) {
    struct Case {
        const char* name;
        TrimEntry entry;
        std::uint32_t byteCount; // 0: the whole option image
    };
    TrimEntry beyond = Golden();
    beyond.wordIndex = 4;
    beyond.mask = 0;
    beyond.value = 1; // would never match, and still fails the call
    TrimEntry three = Golden();
    three.addresses = "0x10,0x20,0x30";
    TrimEntry five = Golden();
    five.addresses = "1,2,3,4,5";
    TrimEntry noDot = Golden();
    noDot.pairs = "0x05";
    TrimEntry tooLong = Golden();
    // The 240 extra bytes plus 0x5A make 241 data bytes, and 14 + 241 + 2 = 257, which is more
    // than the 255 a length byte can hold.
    for (int i = 0; i < 240; ++i)
        tooLong.bytes += ",1";
    const Case cases[] = {
        {"word beyond the option words", beyond, 0},
        {"word index at the byte count", Golden(), 2},
        {"three addresses", three, 0},
        {"five addresses", five, 0},
        {"pair without a dot", noDot, 0},
        {"record longer than its length byte holds", tooLong, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.Trims() = {Golden(), c.entry};
        Bytes out;
        EXPECT_FALSE(Get(words, out, c.byteCount));
        EXPECT_TRUE(out.empty());
    }
    // No option words at all with an entry to test.
    area.Trims() = {Golden()};
    Bytes out{1};
    // A null word pointer fails as soon as an entry needs a word, and the output is still emptied.
    EXPECT_FALSE(GetTrimData(area, nullptr, 8, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(TrimTest, LongestRecordAndFullChain) {
    // 14 header and address bytes, 239 bytes and the check sum: 255, the most a
    // length byte can say.
    TrimEntry longest = Golden();
    longest.bytes.clear();
    for (int i = 0; i < 239; ++i)
        longest.bytes += (i ? ",0x" : "0x") + std::to_string(i % 10);
    area.Trims().assign(4, longest);
    Bytes out;
    ASSERT_TRUE(Get(words, out));
    ASSERT_EQ(out.size(), 4u * 255u);
    for (std::size_t r = 0; r < 4; ++r)
        EXPECT_EQ(out[255 * r + 1], 255);
    // A fifth record would pass the 1024-byte buffer.
    area.Trims().push_back(Golden());
    // Four 255-byte records fill 1020 bytes, and the 17-byte Golden brings the total to 1037.
    EXPECT_FALSE(Get(words, out));
    EXPECT_TRUE(out.empty());
}

// NeedtoTrim sets needed to 1 when an entry of the kind matches its word and to 0 otherwise. It
// returns false when the checked word lies beyond the byte count, and then also writes 0.
TEST_F(TrimTest, NeedtoTrim) {
    TrimEntry other = Golden();
    other.kind = 3;
    other.wordIndex = 2;
    other.mask = 0xFFFF;
    other.value = 0x0042;
    area.Trims() = {Golden(), other};
    struct Case {
        int kind;
        std::uint16_t word2;
        std::uint32_t byteCount;
        bool result;
        int needed;
    };
    const Case cases[] = {
        {7, 0, 8, true, 0},        // no entry of that kind
        {1, 0, 8, true, 1},        // word 1 = 0x1234 matches
        {0x103, 0x42, 8, true, 1}, // only the low byte names the kind
        {3, 0x43, 8, true, 0},     // no match
        {3, 0x42, 4, false, 0},    // word 2 beyond the byte count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        words[2] = c.word2;
        // Starting needed at 5 proves every path overwrites it.
        int needed = 5;
        EXPECT_EQ(NeedtoTrim(area, c.kind, words.data(), c.byteCount, needed), c.result);
        EXPECT_EQ(needed, c.needed);
    }
}

// The option encoding table: up to 64 values, each kept as its low byte.
TEST(EncodeOptionTable, SizeAndValues) {
    auto list = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += (i ? "," : "") + std::to_string(i);
        return text;
    };
    struct Case {
        std::string text;
        int code;
        Bytes values;
    };
    Bytes sixtyFour;
    for (int i = 0; i < 64; ++i)
        sixtyFour.push_back(static_cast<std::uint8_t>(i));
    const Case cases[] = {
        {"", kOk, {}},
        {"0x1FF, 3 ,0x10", kOk, {0xFF, 3, 0x10}},
        {list(64), kOk, sixtyFour},
        {list(65), kOptionTableOverflow, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh app for each case keeps one case's table from showing in the next.
        CLathomApp app;
        app.Area().ResetAreas();
        ASSERT_EQ(app.ParseEncodeOptionTable(c.text, 0), c.code);
        if (c.code != kOk)
            continue;
        const CAreaInfo& a = app.Area();
        EXPECT_EQ(a.GetDdfValue(layout::kEncodeOptionSize, 0), c.values.size());
        ASSERT_EQ(a.GetDdfLength(layout::kEncodeOptionTable, 0), c.values.size());
        Bytes table(c.values.size());
        // The table is read back by its name, into a buffer as long as the expected values.
        a.GetDdfData("EncodeOptionTable", table.data(), table.size(), 0);
        EXPECT_EQ(table, c.values);
    }
}

} // namespace
