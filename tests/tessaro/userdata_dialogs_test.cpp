// The small dialogs of the user-data editor without a window: the value table's
// range rules and lines, the expression select's parse and format, the calculator's
// keys, and the preview of what each chip receives.
#include "tessaro/settings/UserDataDialogs.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace userdata;

// Returns the values 1 through n in order, so Values(10) is the table {1, ..., 10}; because each
// value equals its position, a chosen range reads back as the same numbers.
std::vector<DWORD> Values(std::size_t n) {
    std::vector<DWORD> v(n);
    std::iota(v.begin(), v.end(), 1);
    return v;
}

// Each case opens a fresh model over 1..10 and checks both bounds afterwards. Typed values outside
// 1..10 are ignored, and spinning stops at the limits. A bound typed past the other bound is
// clamped to it: End 4 then Start 7 gives 4..4, while Start 6 then End 2 gives 6..6.
TEST(CheckValue, RangeRulesKeepStartAndEndInOrder) {
    const struct {
        const char* what;
        // Only captureless lambdas appear in the table, so each converts to this plain function
        // pointer.
        void (*act)(CSPCheckValueModel&);
        int start, end;
    } cases[] = {
        {"opened", [](CSPCheckValueModel&) {}, 1, 10},
        {"start 3 end 5",
         [](CSPCheckValueModel& m) {
             m.EditStart(3);
             m.EditEnd(5);
         },
         3, 5},
        {"start typed 0", [](CSPCheckValueModel& m) { m.EditStart(0); }, 1, 10},
        {"end typed 11", [](CSPCheckValueModel& m) { m.EditEnd(11); }, 1, 10},
        {"start above end",
         [](CSPCheckValueModel& m) {
             m.EditEnd(4);
             m.EditStart(7);
         },
         4, 4},
        {"end below start",
         [](CSPCheckValueModel& m) {
             m.EditStart(6);
             m.EditEnd(2);
         },
         6, 6},
        {"start spin down at 1", [](CSPCheckValueModel& m) { m.SpinStart(-1); }, 1, 10},
        {"start spin up to end",
         [](CSPCheckValueModel& m) {
             // With End at 2, the first spin takes Start from 1 to 2 and the second spin stays at
             // 2, because Start never passes End.
             m.EditEnd(2);
             m.SpinStart(1);
             m.SpinStart(1);
         },
         2, 2},
        {"end spin up at max", [](CSPCheckValueModel& m) { m.SpinEnd(1); }, 1, 10},
        {"end spin down to start",
         [](CSPCheckValueModel& m) {
             // Mirror of the case above: from Start 9, End spins 10 to 9 and then stays at 9.
             m.EditStart(9);
             m.SpinEnd(-1);
             m.SpinEnd(-1);
         },
         9, 9},
    };
    for (const auto& c : cases) {
        // The second and third arguments are the byte size and the ranged mode, the two things
        // LinesByLengthAndMode varies.
        CSPCheckValueModel m(Values(10), 2, true);
        c.act(m);
        EXPECT_EQ(m.Start(), c.start) << c.what;
        EXPECT_EQ(m.End(), c.end) << c.what;
    }
    // Result returns only the values inside Start..End, so the range 3..5 over 1..10 gives {3, 4,
    // 5}.
    CSPCheckValueModel m(Values(10), 2, true);
    m.EditStart(3);
    m.EditEnd(5);
    EXPECT_EQ(m.Result(), (std::vector<DWORD>{3, 4, 5}));
}

// A size of s bytes shows the low 2*s hex digits of 0x89ABC234. For example, size 3 gives ABC234h.
// Ranged lines carry the index before the value, and view lines do not.
TEST(CheckValue, LinesByLengthAndMode) {
    const struct {
        int size;
        bool ranged;
        std::string first;
    } cases[] = {
        {1, true, "    1  :  34h"},       {2, true, "    1  :  C234h"}, {3, true, "    1  :  ABC234h"},
        {4, true, "    1  :  89ABC234h"}, {1, false, "  34h"},          {2, false, "  C234h"},
        {4, false, "  89ABC234h"},
    };
    for (const auto& c : cases) {
        CSPCheckValueModel m({0x89ABC234, 2}, c.size, c.ranged);
        const auto lines = m.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.first) << c.size << c.ranged;
    }
    // Values shorter than the size are padded with zeros, so 1 at size 2 shows as 0001h.
    EXPECT_EQ(CSPCheckValueModel({1}, 2, true).Lines()[0], "    1  :  0001h");
    CSPCheckValueModel view(Values(10), 4, false);
    EXPECT_EQ(view.Result().size(), 10u); // view mode keeps every value
}

// Parsing reads the sign into sel, with 0 for "+" and 1 for "-", and copies the step into both
// texts. Empty input falls back to a step of "1".
TEST(ExpressionSelect, ParseAndFormat) {
    const ExpressionChoice minus = ParseUserExpression("N-5");
    EXPECT_EQ(minus.sel, 1);
    EXPECT_EQ(minus.incText, "5");
    EXPECT_EQ(minus.decText, "5");
    EXPECT_EQ(ParseUserExpression("N+12").sel, 0);
    EXPECT_EQ(ParseUserExpression("").incText, "1");

    // Formatting accepts a decimal step of 0..255 once the surrounding blanks are trimmed, so " 7
    // " gives N+7. Empty, blank, signed, inner-space, non-digit and out-of-range steps give
    // nullopt.
    const struct {
        int sel;
        std::string step;
        std::optional<std::string> result;
    } cases[] = {
        {0, "5", "N+5"},          {1, "5", "N-5"},          {0, "0", "N+0"},          {1, "255", "N-255"},
        {0, "256", std::nullopt}, {0, "-1", std::nullopt},  {0, "", std::nullopt},    {0, "5x", std::nullopt},
        {0, "x", std::nullopt},   {0, " ", std::nullopt},   {1, "\t ", std::nullopt}, {0, " 7 ", "N+7"},
        {0, "+", std::nullopt},   {0, "+-1", std::nullopt}, {0, "5 5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatUserExpression(c.sel, c.step), c.result) << c.step;
    // The x coordinate is kept and the y coordinate moves up by 40, so 300 becomes 260.
    const DialogPoint p = ExpressionSelectPosition(120, 300);
    EXPECT_EQ(p.x, 120);
    EXPECT_EQ(p.y, 260);
}

// "<<" is appended as one key, and BackSpace removes it whole, taking "N<<" back to "N". A
// trailing "+" makes Accept fail with the format message.
TEST(Calculator, KeysBackspaceClearAndAccept) {
    SPCalculatorModel m("");
    for (const char* key : {"N", "<<"})
        m.Append(key);
    EXPECT_EQ(m.Expression(), "N<<");
    m.BackSpace();
    EXPECT_EQ(m.Expression(), "N");
    m.Append("+");
    calc::CalcMessage message;
    EXPECT_FALSE(m.Accept(message));
    EXPECT_EQ(message.text, "Incorrect expression format !");
    m.ClearEntry();
    EXPECT_EQ(m.Expression(), "");
    for (const char* key : {"N", "*", "2", "+", "1"})
        m.Append(key);
    // After a successful Accept, Postfix holds the comma-separated postfix form: N*2+1 becomes
    // N,2,*,1,+.
    ASSERT_TRUE(m.Accept(message));
    EXPECT_EQ(m.Postfix(), "N,2,*,1,+");

    // A start text of 64 characters is held as given, but one more key pushes it over the limit
    // that the message names. Cancel then drops the appended key and restores the 64 characters.
    SPCalculatorModel longer(std::string(64, '1'));
    longer.Append("1");
    EXPECT_FALSE(longer.Accept(message));
    EXPECT_EQ(message.text, "Expression is too long ! 64)");
    longer.Cancel();
    EXPECT_EQ(longer.Expression(), std::string(64, '1'));

    EXPECT_EQ(CalculatorKeys().size(), 19u);
}

// Settings of given records; `data[k]` the stored bytes of slot k.
_SPECIAL_DATA Settings(std::vector<_SP_RECORD> records, std::vector<std::vector<BYTE>> data = {}) {
    // Sets the type count to the number of records and gives each data slot its bytes and matching
    // length. Slots without data keep their defaults.
    _SPECIAL_DATA sp;
    sp.byTypeCnt = static_cast<BYTE>(records.size());
    for (std::size_t k = 0; k < records.size(); ++k)
        sp.spRecord[k] = records[k];
    for (std::size_t k = 0; k < data.size(); ++k) {
        sp.pbyDataBuf[k] = data[k];
        sp.wDataLens[k] = static_cast<WORD>(data[k].size());
    }
    return sp;
}

// The record stores the type, the bit size, the pack, the offset as low and high bytes, the low 16
// bits of the start value in byReserved[0..1] and the step in byReserved[4]. For example, start
// 12344 is 0x3038, which fits.
_SP_RECORD Counter(BYTE type, DWORD start, BYTE pack, BYTE size = 8, DWORD offset = 0, BYTE step = 0) {
    _SP_RECORD r;
    r.byRecType = type;
    r.byDataSize = size;
    r.byPack = pack;
    r.byOffset[0] = static_cast<BYTE>(offset);
    r.byOffset[1] = static_cast<BYTE>(offset >> 8);
    r.byReserved[0] = static_cast<BYTE>(start);
    r.byReserved[1] = static_cast<BYTE>(start >> 8);
    r.byReserved[4] = step;
    return r;
}

// A type 1 record whose start-value bytes carry the value count.
_SP_RECORD Preload(WORD count, BYTE size, BYTE pack = 0x33) {
    _SP_RECORD r = Counter(1, count, pack, size);
    return r;
}

// The lines of chip n (without its heading lines), "" when absent.
std::string Chip(const std::string& text, const std::string& heading) {
    const auto at = text.find(heading + "\r\nOn Program ROM\r\n");
    if (at == std::string::npos)
        return "<none>";
    const auto body = at + heading.size() + 18;
    const auto end = text.find("\r\n\r\n", body - 2);
    return end < body ? std::string{} : text.substr(body, end - body);
}

// A type 4 counter adds 1 before the first chip. Here start 99 becomes 100, whose BCD 0x100 shows
// as 00H, and the 2nd chip's 101 shows as 01H. Counter previews list 1000 chips and then a
// "......" line.
TEST(Preview, CountersAndPreloads) {
    const std::string bcd = PreviewText(Settings({Counter(4, 99, 0xC3, 8, 0x10)}));
    EXPECT_TRUE(bcd.starts_with("1st IC:\r\nOn Program ROM\r\n0010H:00H\r\n\r\n2nd IC:"))
        << bcd.substr(0, 80);
    EXPECT_EQ(Chip(bcd, "2nd IC:"), "0010H:01H");
    EXPECT_NE(bcd.find("1000th IC:"), std::string::npos);
    EXPECT_EQ(bcd.find("1001th IC:"), std::string::npos);
    EXPECT_TRUE(bcd.ends_with("......\r\n"));

    // Every case starts at chip 1 with one step already applied. For example, 10-3 gives 07H, and
    // the word-pack case 0x1233+1 gives 1234H. In the BCD word case, 12345 becomes 0x00012345,
    // which is written low word first: 2345H at 0000H, then 0001H.
    const struct {
        const char* what;
        _SP_RECORD record;
        std::string chip1;
    } counters[] = {
        {"N-1 from 10", Counter(5, 10, 0x33), "0000H:09H"},
        {"N+3 from 10", Counter(6, 10, 0x33, 8, 0, 3), "0000H:0DH"},
        {"N-3 from 10", Counter(7, 10, 0x33, 8, 0, 3), "0000H:07H"},
        {"word pack, 2 bytes", Counter(4, 0x1233, 0x3C, 16), "0000H:1234H"},
        {"BCD word, 4 bytes", Counter(4, 12344, 0xCC, 32), "0000H:2345H\r\n0001H:0001H"},
        {"SUM shows 0", Counter(3, 0, 0x33), "0000H:00H"},
    };
    for (const auto& c : counters)
        EXPECT_EQ(Chip(PreviewText(Settings({c.record})), "1st IC:"), c.chip1) << c.what;

    // Three values of 2 bytes each. Chip k receives bytes 2k and 2k+1 as two byte lines, so the
    // 3rd chip gets 05H and 06H. There is no 4th chip, and no "......" line because the preview
    // ends with the data.
    const std::string pre = PreviewText(Settings({Preload(3, 16)}, {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}}));
    EXPECT_EQ(Chip(pre, "1st IC:"), "0000H:01H\r\n0001H:02H");
    EXPECT_EQ(Chip(pre, "3rd IC:"), "0000H:05H\r\n0001H:06H");
    EXPECT_EQ(Chip(pre, "4th IC:"), "<none>");
    EXPECT_EQ(pre.find("......"), std::string::npos);
}

// The second entry has only one value at offset 0x20, so it shows on chip 1 only. Chips 2 and 3
// list only the first entry's value.
TEST(Preview, ShorterEntryShowsNothingOnceItsValuesEnd) {
    _SP_RECORD second = Preload(1, 8);
    second.byOffset[0] = 0x20;
    const std::string t = PreviewText(Settings({Preload(3, 8), second}, {{0xA1, 0xA2, 0xA3}, {0xB1}}));
    EXPECT_EQ(Chip(t, "1st IC:"), "0000H:A1H\r\n0020H:B1H");
    EXPECT_EQ(Chip(t, "2nd IC:"), "0000H:A2H");
    EXPECT_EQ(Chip(t, "3rd IC:"), "0000H:A3H");
    // A count byte larger than the data it carries reads nothing past the data.
    const std::string lying = PreviewText(Settings({Preload(5, 8)}, {{0x11, 0x22}}));
    EXPECT_EQ(Chip(lying, "3rd IC:"), "");
}

// Only the low eight decimal digits survive: 123456789 becomes 0x23456789, and 4294967295 becomes
// 0x94967295.
TEST(Preview, BinaryToBcdKeepsEightDigits) {
    const std::pair<DWORD, DWORD> cases[] = {{0, 0},
                                             {9, 9},
                                             {10, 0x10},
                                             {100, 0x100},
                                             {99999999, 0x99999999},
                                             {123456789, 0x23456789},
                                             {4294967295u, 0x94967295}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(BinaryToBCD(in), out) << in;
}

} // namespace
