// The hex editor's rules without a window: what is shown, how typing lands on
// the bytes, the word cap, the moves, the layout arithmetic and the hit test.
#include "tessaro/core/controls/HexEditModel.h"
#include "tests/support/named_case.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using quillon_test::PrintTo; // cases show by name in test listings

using Bytes = std::vector<std::uint8_t>;

// Copies exactly LengthBytes() bytes starting at Data(), so the zero padding that SetData adds
// after a private copy never takes part in a comparison.
Bytes DataOf(const CHexEditModel& m) {
    return {m.Data(), m.Data() + m.LengthBytes()};
}

// A model over a copy of `bytes`, laid out for an 8 x 16 font in a 400 x 200 client.
void Load(CHexEditModel& m, const Bytes& bytes, int bytesPerWord, int wordsPerRow = 8) {
    // Word width and row length are set before the data and the layout, so
    // CalculatePaintingDetails works from the final settings.
    m.SetBytesPerWord(bytesPerWord);
    m.SetWordsPerRow(wordsPerRow);
    m.SetData(bytes.data(), bytes.size());
    // With these numbers the painting rectangle is inset 3 pixels on each side (394 x 194), which
    // holds 12 full 16-pixel lines plus a 2-pixel partial one. The page moves below travel by
    // those 12 rows.
    m.CalculatePaintingDetails(8, 16, 400, 200);
}

// ---- typing ------------------------------------------------------------------------

struct TypingCase {
    const char* name;
    int bytesPerWord;
    Bytes before;
    // Index of the word under the caret. The nibble counts that word's digits as shown, most
    // significant first, so on {0x34, 0x12} digit 0 is the high nibble of byte 1 and digit 3 is
    // the low nibble of byte 0.
    long long word;
    int nibble;
    // Largest value a pair of bytes, low byte first, may take after an edit. In
    // CapRefusesTheHighByte, typing 4 as digit 0 of 0x0123 would give 0x4123 > 0x3FFF, so the byte
    // is kept, while 3 gives 0x3123 and is written. With one-byte words the cap still works on
    // pairs: in CapOnOneByteWordsToo, byte 1 is the high byte of 0x0123.
    std::uint16_t maskMax;
    char32_t key;
    Bytes after;
    // Changed when a byte was written, Moved when the digit was refused but the caret still
    // advanced, Ignored when neither happened.
    HexEditResult result;
    // The caret advances one digit per key and stays on the last digit of the last word, as
    // WordLastDigitLowerCase and TrailingByteIsNeverEdited show.
    long long wordAfter;
    int nibbleAfter;
};

class HexTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(HexTyping, LandsOnTheRightByteWithinTheCap) {
    const TypingCase& c = GetParam();
    CHexEditModel m;
    Load(m, c.before, c.bytesPerWord);
    m.SetMaskMax(c.maskMax);
    // Every case types in the hex zone; the character zone has its own test below.
    m.SetCurrent({c.word, c.nibble, kZoneHex});
    EXPECT_EQ(m.TypeChar(c.key), c.result);
    EXPECT_EQ(DataOf(m), c.after);
    EXPECT_EQ(m.CurrentWord(), c.wordAfter);
    EXPECT_EQ(m.CurrentNibble(), c.nibbleAfter);
}

// For low bytes the cases depend on where the word stands. 0x5D40, already above 0x3FFF, takes 0
// as digit 2 (0x5D00). 0x3F00 under a 0x3F0F cap refuses 1 as digit 2, because 0x3F10 would exceed
// the cap. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexTyping,
    ::testing::Values(
        TypingCase{"WordFirstDigit",
                   2,
                   {0x34, 0x12},
                   0,
                   0,
                   0xFFFF,
                   U'A',
                   {0x34, 0xA2},
                   HexEditResult::Changed,
                   0,
                   1},
        TypingCase{"WordLastDigitLowerCase",
                   2,
                   {0x34, 0x12},
                   0,
                   3,
                   0xFFFF,
                   U'c',
                   {0x3C, 0x12},
                   HexEditResult::Changed,
                   0,
                   3},
        TypingCase{"WordThirdDigit",
                   2,
                   {0x34, 0x12, 0, 0},
                   0,
                   2,
                   0xFFFF,
                   U'9',
                   {0x94, 0x12, 0, 0},
                   HexEditResult::Changed,
                   0,
                   3},
        TypingCase{"CapRefusesTheHighByte",
                   2,
                   {0x23, 0x01},
                   0,
                   0,
                   0x3FFF,
                   U'4',
                   {0x23, 0x01},
                   HexEditResult::Moved,
                   0,
                   1},
        TypingCase{"CapAllowsUnderTheMask",
                   2,
                   {0x23, 0x01},
                   0,
                   0,
                   0x3FFF,
                   U'3',
                   {0x23, 0x31},
                   HexEditResult::Changed,
                   0,
                   1},
        // A word that already lies above the cap (5D40 on a 14-bit IC): its low byte
        // stays editable, its high byte must bring it within the cap.
        TypingCase{"CapTakesTheLowByteOfAWordAboveIt",
                   2,
                   {0x40, 0x5D},
                   0,
                   2,
                   0x3FFF,
                   U'0',
                   {0x00, 0x5D},
                   HexEditResult::Changed,
                   0,
                   3},
        TypingCase{"CapRefusesAHighByteThatLeavesTheWordAboveIt",
                   2,
                   {0x40, 0x5D},
                   0,
                   0,
                   0x3FFF,
                   U'4',
                   {0x40, 0x5D},
                   HexEditResult::Moved,
                   0,
                   1},
        TypingCase{"CapTakesAHighByteThatBringsTheWordWithinIt",
                   2,
                   {0x40, 0x5D},
                   0,
                   0,
                   0x3FFF,
                   U'0',
                   {0x40, 0x0D},
                   HexEditResult::Changed,
                   0,
                   1},
        TypingCase{"CapRefusesALowByteThatTakesTheWordAboveIt",
                   2,
                   {0x00, 0x3F},
                   0,
                   2,
                   0x3F0F,
                   U'1',
                   {0x00, 0x3F},
                   HexEditResult::Moved,
                   0,
                   3},
        TypingCase{"CapOnOneByteWordsToo",
                   1,
                   {0x23, 0x01},
                   1,
                   0,
                   0x3FFF,
                   U'4',
                   {0x23, 0x01},
                   HexEditResult::Moved,
                   1,
                   1},
        TypingCase{"CapLeavesEvenBytesAlone",
                   1,
                   {0x23, 0x01},
                   0,
                   0,
                   0x3FFF,
                   U'F',
                   {0xF3, 0x01},
                   HexEditResult::Changed,
                   0,
                   1},
        TypingCase{"NoHexDigit", 1, {0x11}, 0, 0, 0xFFFF, U'g', {0x11}, HexEditResult::Ignored, 0, 0},
        TypingCase{"WideCharacter", 1, {0x11}, 0, 0, 0xFFFF, U'\u0661', {0x11}, HexEditResult::Ignored, 0, 0},
        TypingCase{"TrailingByteIsNeverEdited",
                   2,
                   {1, 2, 3, 4, 5},
                   1,
                   3,
                   0xFFFF,
                   U'F',
                   {1, 2, 0x0F, 4, 5},
                   HexEditResult::Changed,
                   1,
                   3}),
    [](const auto& p) { return std::string(p.param.name); });

// Three ways typing cannot land: a read-only model, a null pointer of length zero, and a single
// byte that does not fill one 2-byte word. Each returns Ignored and leaves the bytes as they were.
TEST(HexEditModel, NothingIsTypedReadOnlyWithoutDataOrPastTheEnd) {
    const Bytes bytes{0x11, 0x22};
    {
        CHexEditModel m;
        Load(m, bytes, 1);
        m.SetReadonly(true);
        EXPECT_EQ(m.TypeChar(U'F'), HexEditResult::Ignored);
        EXPECT_EQ(DataOf(m), bytes);
    }
    {
        CHexEditModel m;
        m.SetDirectDataPtr(nullptr, 0);
        EXPECT_EQ(m.TypeChar(U'F'), HexEditResult::Ignored);
    }
    {
        // One byte with 2-byte words: no whole word to edit.
        CHexEditModel m;
        Load(m, {0x11}, 2);
        // Words() counts whole words only, so one byte at width 2 yields no word and no digit to
        // type into.
        EXPECT_EQ(m.Words(), 0);
        EXPECT_EQ(m.TypeChar(U'F'), HexEditResult::Ignored);
        EXPECT_EQ(DataOf(m), Bytes{0x11});
    }
}

// In the character zone a printable key is stored as the byte itself, in the first byte of the
// current word, and the caret moves to the next word. A tab is not printable and is Ignored, so
// word 1 stays zero.
TEST(HexEditModel, CharacterZoneStoresThePrintableByteAndMovesOneWord) {
    CHexEditModel m;
    Load(m, {0, 0, 0, 0}, 2);
    m.SetCurrent({0, 0, kZoneAscii});
    EXPECT_EQ(m.TypeChar(U'Q'), HexEditResult::Changed);
    EXPECT_EQ(m.TypeChar(U'\t'), HexEditResult::Ignored);
    EXPECT_EQ(DataOf(m), (Bytes{'Q', 0, 0, 0}));
    EXPECT_EQ(m.CurrentWord(), 1);
}

// ---- data ownership ------------------------------------------------------------------

TEST(HexEditModel, SetDataCopiesWithZeroPaddingAndDirectPointerEditsInPlace) {
    Bytes caller{0x12, 0x34};
    CHexEditModel m;
    m.SetData(caller.data(), caller.size());
    EXPECT_TRUE(m.OwnsData());
    // A different address shows SetData made its own buffer; the kCopyPadding bytes after its end
    // are zero.
    EXPECT_NE(m.Data(), caller.data());
    for (int i = 0; i < CHexEditModel::kCopyPadding; ++i) {
        EXPECT_EQ(m.Data()[caller.size() + static_cast<std::size_t>(i)], 0);
    }
    m.CalculatePaintingDetails(8, 16, 400, 200);
    // The typed digit lands in the private copy, so the caller's vector still reads 0x12, 0x34.
    m.TypeChar(U'F');
    EXPECT_EQ(caller, (Bytes{0x12, 0x34}));

    // With a direct pointer the model does not own the buffer and writes straight into it. The
    // digit lands on the high nibble of the first byte, turning 0x12 into 0xF2.
    m.SetDirectDataPtr(caller.data(), caller.size());
    EXPECT_FALSE(m.OwnsData());
    m.TypeChar(U'F');
    EXPECT_EQ(caller, (Bytes{0xF2, 0x34}));
}

// ---- what is shown --------------------------------------------------------------------

TEST(HexEditModel, WordsShowMostSignificantByteFirstAndDropATrailingByte) {
    CHexEditModel m;
    // Five bytes at width 2 make two words; the fifth byte, 0xEE, belongs to no word and is
    // neither counted nor shown. Each word is read low byte first, so 0x34, 0x12 shows as 1234.
    Load(m, {0x34, 0x12, 0xCD, 0xAB, 0xEE}, 2);
    EXPECT_EQ(m.Words(), 2);
    EXPECT_EQ(m.WordText(0), "1234");
    EXPECT_EQ(m.WordText(1), "ABCD");
    EXPECT_EQ(m.Rows(), 1);
    // Neither byte of word 1 (0xCD, 0xAB) is printable, so each shows as one dot.
    EXPECT_EQ(m.AsciiText(1), "..");
}

TEST(HexEditModel, PartialLockRangeShiftedByTheBootLoaderShowsDashes) {
    CHexEditModel m;
    // 0x60 bytes of 0x5A at width 2 give words 0 to 0x2F, each showing 5A5A unless locked.
    Load(m, Bytes(0x30 * 2, 0x5A), 2);
    const HexLockPair pair{0x20, 0x2F};
    m.SetPartialLockData(true, {&pair, 1});
    // The lock pair 0x20..0x2F is shifted down by the boot loader size of 0x10. Words 0x10..0x1F
    // show dashes, while 0x0F and 0x20, just outside, still show their data.
    m.SetBootLoaderSize(0x10);
    const struct {
        long long word;
        std::string text;
    } cases[] = {{0x1F, "----"}, {0x10, "----"}, {0x0F, "5A5A"}, {0x20, "5A5A"}};
    for (const auto& c : cases) {
        EXPECT_EQ(m.WordText(c.word), c.text) << c.word;
    }
    // Turning partial lock off shows the locked word's data again.
    m.SetPartialLockData(false, {});
    EXPECT_EQ(m.WordText(0x1F), "5A5A");
}

TEST(HexEditModel, PartialLockKeepsAtMost512Pairs) {
    CHexEditModel m;
    // 0x800 words, so each of the 600 pairs, each locking one even word, falls within the data.
    Load(m, Bytes(0x800 * 2, 0), 2);
    std::vector<HexLockPair> pairs;
    for (unsigned i = 0; i < 600; ++i) {
        pairs.push_back({i * 2, i * 2});
    }
    m.SetPartialLockData(true, pairs);
    // Pairs are kept in order up to 512: pair 511 (word 1022) still locks, pair 512 (word 1024) is
    // dropped.
    EXPECT_TRUE(m.IsPartiallyLocked(511 * 2));
    EXPECT_FALSE(m.IsPartiallyLocked(512 * 2));
}

TEST(HexEditModel, EncodedDataShowsNoDigitAndNoCharacterAtAnyWidth) {
    // With encoding on, every hex digit shows as an asterisk, and the character column shows one
    // asterisk per byte. Eight bytes make 8, 4 and 2 words at the three widths.
    for (int width : {1, 2, 4}) {
        CHexEditModel m;
        m.SetShowAscii(true);
        Load(m, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}, width);
        m.SetEncodeData(true);
        for (long long w = 0; w < m.Words(); ++w) {
            EXPECT_EQ(m.WordText(w), std::string(static_cast<std::size_t>(2 * width), '*')) << width;
            EXPECT_EQ(m.AsciiText(w), std::string(static_cast<std::size_t>(width), '*')) << width;
        }
    }
}

TEST(HexEditModel, IgnoredNibblesAreThoseOfTheWordsOwnEntry) {
    CHexEditModel m;
    Load(m, Bytes(8 * 2, 0xFF), 2);
    // Each entry pairs a word with a 16-bit mask whose nibbles stand for the word's digits, most
    // significant first. 0x0F00 on word 2 marks digit 1; 0xF00F on word 5 marks digits 0 and 3.
    const _stIGNORE ignore[] = {{2, 0x0F00}, {5, 0xF00F}, {5, 0xFFFF}};
    m.SetIgnorePoint(ignore);
    // Word 5's second entry, 0xFFFF, would mark all four digits, so the expectations show it is
    // not used.
    const struct {
        long long word;
        std::vector<bool> digits;
    } cases[] = {
        {2, {false, true, false, false}},
        {3, {false, false, false, false}}, // no entry
        {5, {true, false, false, true}},   // the first entry for the word counts
    };
    for (const auto& c : cases) {
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(m.IsDigitIgnored(c.word, d), c.digits[static_cast<std::size_t>(d)])
                << "word " << c.word << " digit " << d;
        }
    }
}

TEST(HexEditModel, AddressesAreTheRowsFirstWordWithLeadingZeros) {
    CHexEditModel m;
    m.SetAddressSize(4);
    m.SetShowAddress(true);
    Load(m, Bytes(100 * 2, 0), 2);
    // The address is the row's first word in hex, zero-padded to the address size and followed by
    // a colon. Row 12 at 8 words per row starts at word 96, which is 0x60.
    EXPECT_EQ(m.AddressText(0), "0000:");
    EXPECT_EQ(m.AddressText(12), "0060:");
}

// ---- layout and hit test --------------------------------------------------------------

class HexLayout : public ::testing::Test {
protected:
    // 100 two-byte words at 8 per row give 13 rows, the last holding words 96 to 99. They are laid
    // out in Load's 400 x 200 client beside a 4-digit address column.
    void SetUp() override {
        m.SetAddressSize(4);
        m.SetShowAddress(true);
        Load(m, Bytes(100 * 2, 0), 2);
    }
    // A point inside character `ch` of the hex column on `row` (client coordinates).
    std::pair<int, int> HexPoint(int ch, int row) const {
        const auto& d = m.Details();
        // Columns count 8-pixel characters from the hex column's left edge. The +3 and +5 offsets
        // put the point inside the character cell rather than on its border.
        return {d.cPaintingRect.left + d.nHexPos + ch * 8 + 3, d.cPaintingRect.top + row * 16 + 5};
    }
    CHexEditModel m;
};

TEST_F(HexLayout, ColumnsRowsAndRanges) {
    const _PAINTING_DETAILS& d = m.Details();
    EXPECT_EQ(d.nAddressPos, 0);
    EXPECT_EQ(d.nAddressLen, 42);
    EXPECT_EQ(d.nHexPos, 42);
    // A row of 8 four-digit words takes 39 characters (32 digits and 7 one-character gaps) at 8
    // pixels each: 312.
    EXPECT_EQ(d.nHexLen, 312);
    EXPECT_EQ(m.Rows(), 13);
    // The 194 usable pixels hold 12 whole 16-pixel lines; the remaining 2 pixels form a partial
    // 13th.
    EXPECT_EQ(d.nFullVisibleLines, 12);
    EXPECT_EQ(d.nVisibleLines, 13); // the partial last line counts
    EXPECT_EQ(d.nLastLineHeight, 194 % 16);
    // The vertical range is rows minus full lines, 13 - 12 = 1. Horizontally 42 + 312 = 354 pixels
    // fit in 394, so there is no range.
    EXPECT_EQ(m.ScrollRangeY(), 1);
    EXPECT_EQ(m.ScrollRangeX(), 0);
    // A 3-pixel inset on each side of the 400-pixel client leaves 394.
    EXPECT_EQ(d.cPaintingRect.left, 3);
    EXPECT_EQ(d.cPaintingRect.Width(), 394);
}

TEST_F(HexLayout, OneRowWithoutTheMultilineStyle) {
    // Without multiline, all 100 words go into one row even though they cannot fit the width, so
    // there is nothing to scroll vertically.
    m.SetMultiline(false);
    m.CalculatePaintingDetails(8, 16, 400, 20);
    EXPECT_EQ(m.Details().nWordsPerRow, 100);
    EXPECT_EQ(m.Rows(), 1);
    EXPECT_EQ(m.ScrollRangeY(), 0);
}

TEST(HexEditModel, HitTestAndCaretBeforeAnyLayoutAreSafe) {
    const Bytes bytes(8, 0);
    CHexEditModel m;
    // Data is set but no layout is computed. The hit test must still return a word (0 here), and
    // CaretRect must return; only the hit word is checked.
    m.SetData(bytes.data(), bytes.size());
    EXPECT_EQ(m.GetAddressFromPoint(5, 5).word, 0);
    m.SetCurrent({3, 0, kZoneAscii});
    HexCaret caret;
    m.CaretRect(caret);
}

TEST_F(HexLayout, TinyClientsNeverGoNegative) {
    // A 4 x 2 client is smaller than the insets. The painting rectangle's size stays at zero or
    // above, and no full line fits.
    m.CalculatePaintingDetails(8, 16, 4, 2);
    EXPECT_GE(m.Details().cPaintingRect.Width(), 0);
    EXPECT_GE(m.Details().cPaintingRect.Height(), 0);
    EXPECT_EQ(m.Details().nFullVisibleLines, 0);
}

TEST_F(HexLayout, HitTest) {
    const struct {
        const char* name;
        int ch;
        int row;
        long long word;
        int nibble;
        int zone;
    } cases[] = {
        {"digit", 7, 1, 9, 2, kZoneHex},
        {"blank after a word", 4, 0, 0, 3, kZoneHex},
        {"first digit", 0, 0, 0, 0, kZoneHex},
        {"past the last word", 30, 12, 99, 0, kZoneHex},
    };
    // Words step 5 characters (four digits and a gap). Character 7 on row 1 is digit 2 of the
    // row's second word, 8 + 1 = 9. Character 4 is the gap after word 0 and maps to its last
    // digit. Character 30 on the last row, beyond its four words, falls back to word 99 at digit
    // 0.
    for (const auto& c : cases) {
        const auto [x, y] = HexPoint(c.ch, c.row);
        const HexHit hit = m.GetAddressFromPoint(x, y);
        EXPECT_EQ(hit.word, c.word) << c.name;
        EXPECT_EQ(hit.nibble, c.nibble) << c.name;
        EXPECT_EQ(hit.zone, c.zone) << c.name;
    }
    // Point (13, 8) lies in the address column, which starts at the 3-pixel inset. The hit reports
    // that zone, but making it current leaves no zone and no caret.
    const HexHit address = m.GetAddressFromPoint(3 + 10, 3 + 5);
    EXPECT_EQ(address.zone, kZoneAddress);
    m.SetCurrent(address);
    HexCaret caret;
    EXPECT_EQ(m.CurrentZone(), kZoneNone);
    EXPECT_FALSE(m.CaretRect(caret));
}

TEST_F(HexLayout, CaretSitsOnTheCurrentDigit) {
    // Word 9, digit 2 is on row 1, character 5 + 2 = 7 of the hex column: x = inset 3 + hex start
    // 42 + 7 * 8, and y = inset 3 + one 16-pixel row. The caret is one character wide and one
    // pixel shorter than the line.
    m.SetCurrent({9, 2, kZoneHex});
    HexCaret caret;
    ASSERT_TRUE(m.CaretRect(caret));
    EXPECT_EQ(caret.x, 3 + 42 + 7 * 8);
    EXPECT_EQ(caret.y, 3 + 16);
    EXPECT_EQ(caret.width, 8);
    EXPECT_EQ(caret.height, 15);
}

// ---- moves ------------------------------------------------------------------------

struct MoveCase {
    const char* name;
    int bytesPerWord;
    int words;
    long long word;
    int nibble;
    CHexEditModel::Key key;
    long long wordAfter;
    int nibbleAfter;
};

class HexMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(HexMoves, LandWhereExpected) {
    const MoveCase& c = GetParam();
    CHexEditModel m;
    Load(m, Bytes(static_cast<std::size_t>(c.words * c.bytesPerWord), 0), c.bytesPerWord);
    m.SetCurrent({c.word, c.nibble, kZoneHex});
    // Each case applies one key without shift.
    m.MoveByKey(c.key, false);
    EXPECT_EQ(m.CurrentWord(), c.wordAfter);
    EXPECT_EQ(m.CurrentNibble(), c.nibbleAfter);
}

using K = CHexEditModel::Key;
// PageUp and PageDown move 12 full lines of 8 words, 96 words, keeping the digit. Down from 97
// would pass 99, so it lands on the last digit of the last word. Left at word 0, Right at the end
// and PageUp on row 0 leave the caret where it was.
INSTANTIATE_TEST_SUITE_P(Cases, HexMoves,
                         ::testing::Values(MoveCase{"EndOneByteWord", 1, 1, 0, 0, K::End, 0, 1},
                                           MoveCase{"EndOneTwoByteWord", 2, 1, 0, 0, K::End, 0, 3},
                                           MoveCase{"EndManyWords", 2, 100, 3, 1, K::End, 99, 3},
                                           MoveCase{"Home", 2, 100, 57, 2, K::Home, 0, 0},
                                           MoveCase{"LeftAcrossAWord", 2, 100, 1, 0, K::Left, 0, 3},
                                           MoveCase{"LeftAtTheStart", 2, 100, 0, 0, K::Left, 0, 0},
                                           MoveCase{"RightAcrossAWord", 1, 100, 4, 1, K::Right, 5, 0},
                                           MoveCase{"RightPastTheEnd", 1, 100, 99, 1, K::Right, 99, 1},
                                           MoveCase{"DownPastTheEnd", 2, 100, 97, 0, K::Down, 99, 3},
                                           MoveCase{"Up", 2, 100, 17, 2, K::Up, 9, 2},
                                           MoveCase{"PageUpOnTheFirstRow", 2, 100, 5, 1, K::PageUp, 5, 1},
                                           MoveCase{"PageDown", 2, 200, 3, 1, K::PageDown, 3 + 12 * 8, 1},
                                           MoveCase{"PageUp", 2, 200, 3 + 12 * 8, 1, K::PageUp, 3, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(HexEditModel, ShiftMovesExtendTheSelectionPlainMovesClearIt) {
    CHexEditModel m;
    Load(m, Bytes(32, 0), 1);
    // With one-byte words each Right steps one digit: from word 2 digit 1 to word 3 digit 0, then
    // to word 3 digit 1. The selection runs from the word where shifting began to the caret's
    // word, both ends included.
    m.SetCurrent({2, 1, kZoneHex});
    m.MoveByKey(K::Right, true);
    m.MoveByKey(K::Right, true);
    ASSERT_TRUE(m.HasSelection());
    EXPECT_EQ(m.SelectionBegin(), 2);
    EXPECT_EQ(m.SelectionEnd(), 3);
    // A move without shift drops the selection.
    m.MoveByKey(K::Right, false);
    EXPECT_FALSE(m.HasSelection());
}

TEST(HexEditModel, MovesScrollTheCaretIntoView) {
    CHexEditModel m;
    Load(m, Bytes(100 * 8, 0), 1); // 100 rows, 12 full lines
    // End scrolls until the last row shows, putting the position at the range (100 - 12 = 88);
    // Home brings it back to 0.
    m.MoveByKey(K::End, false);
    EXPECT_EQ(m.ScrollPositionY(), m.ScrollRangeY());
    m.MoveByKey(K::Home, false);
    EXPECT_EQ(m.ScrollPositionY(), 0);
}

// ---- clipboard payloads --------------------------------------------------------------

TEST(HexEditModel, SelectionBytesCutAndPaste) {
    // Selection ends are word indices, both included and taken in either order, and scaled by the
    // width: words 1..2 at width 2 are bytes 2..5. An end past the data is cut back to the last
    // whole word, leaving the trailing byte out.
    const struct {
        const char* name;
        int width;
        Bytes before;
        long long selBegin, selEnd;
        Bytes selected;
    } cases[] = {
        {"bytes 2..5", 1, {0, 1, 2, 3, 4, 5, 6, 7}, 2, 5, {2, 3, 4, 5}},
        {"reversed", 1, {0, 1, 2, 3, 4, 5, 6, 7}, 5, 2, {2, 3, 4, 5}},
        {"words", 2, {0, 1, 2, 3, 4, 5, 6, 7}, 1, 2, {2, 3, 4, 5}},
        {"clamped to the last word", 2, {0, 1, 2, 3, 4}, 1, 9, {2, 3}},
    };
    for (const auto& c : cases) {
        CHexEditModel m;
        Load(m, c.before, c.width);
        m.SetSelection(c.selBegin, c.selEnd);
        EXPECT_EQ(m.SelectedBytes(), c.selected) << c.name;
        // Cut returns the same bytes as SelectedBytes and zeroes them in place; the data keeps its
        // length.
        EXPECT_EQ(m.Cut(), c.selected) << c.name;
        Bytes expected = c.before;
        // The expected data zeroes as many bytes as were selected, starting at the lower selection
        // end times the width.
        const auto first = static_cast<std::size_t>(std::min(c.selBegin, c.selEnd) * c.width);
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(first), c.selected.size(), 0);
        EXPECT_EQ(DataOf(m), expected) << c.name;
    }
}

// Cap checks work on byte pairs with the low byte at the even offset. Pasting 0x00, 0x40 over
// 0x22, 0x02 would give 0x4000 > 0x3FFF, so that pair keeps 0x0222. Starting at odd byte 1, 0x40
// pairs with byte 0 as 0x4011 and is refused, while 0x33, 0x30 form 0x3033 and are written.
TEST(HexEditModel, PasteWritesThePayloadUpToTheLastWholeWordAndRespectsTheCap) {
    const struct {
        const char* name;
        int width;
        Bytes before;
        long long word;
        std::uint16_t maskMax;
        Bytes payload;
        // Paste's return value: the payload bytes it went through, counting those the cap refused,
        // stopping at the end of the last whole word.
        std::size_t taken;
        Bytes after;
    } cases[] = {
        {"three words before the end",
         1,
         Bytes(10, 0),
         7,
         0xFFFF,
         Bytes(100, 0xAA),
         3,
         {0, 0, 0, 0, 0, 0, 0, 0xAA, 0xAA, 0xAA}},
        {"shorter payload", 1, Bytes(4, 0), 1, 0xFFFF, {9}, 1, {0, 9, 0, 0}},
        {"trailing byte untouched", 2, {0, 0, 0, 0, 7}, 0, 0xFFFF, Bytes(8, 1), 4, {1, 1, 1, 1, 7}},
        {"capped pairs keep their value",
         2,
         {0x11, 0x01, 0x22, 0x02, 0x33, 0x03},
         0,
         0x3FFF,
         {0xFF, 0x3F, 0x00, 0x40, 0x55, 0x15},
         6,
         {0xFF, 0x3F, 0x22, 0x02, 0x55, 0x15}},
        {"a word above the cap takes a pasted low byte",
         1,
         {0x40, 0x5D, 0x11, 0x01},
         0,
         0x3FFF,
         {0x00},
         1,
         {0x00, 0x5D, 0x11, 0x01}},
        {"a word above the cap keeps a pasted high byte that leaves it above",
         1,
         {0x40, 0x5D, 0x11, 0x01},
         1,
         0x3FFF,
         {0x4D, 0x22},
         2,
         {0x40, 0x5D, 0x22, 0x01}},
        {"odd start pairs with the byte before",
         1,
         {0x11, 0x01, 0x22, 0x02},
         1,
         0x3FFF,
         {0x40, 0x33, 0x30},
         3,
         {0x11, 0x01, 0x33, 0x30}},
    };
    for (const auto& c : cases) {
        CHexEditModel m;
        Load(m, c.before, c.width);
        m.SetMaskMax(c.maskMax);
        // Every paste starts at digit 0 of the given word in the hex zone.
        m.SetCurrent({c.word, 0, kZoneHex});
        EXPECT_EQ(m.Paste(c.payload), c.taken) << c.name;
        EXPECT_EQ(DataOf(m), c.after) << c.name;
    }
}

TEST(HexEditModel, ReadOnlyCopiesButNeitherCutsNorPastes) {
    const Bytes bytes{1, 2, 3, 4};
    CHexEditModel m;
    Load(m, bytes, 1);
    // Read-only still lets SelectedBytes return the selection, but Cut returns nothing and Paste
    // takes no byte.
    m.SetReadonly(true);
    m.SetSelection(1, 2);
    EXPECT_EQ(m.SelectedBytes(), (Bytes{2, 3}));
    EXPECT_TRUE(m.Cut().empty());
    EXPECT_EQ(m.Paste(Bytes{9, 9}), 0u);
    EXPECT_EQ(DataOf(m), bytes);
}

TEST(HexEditModel, SelectAllOnAnEmptyAreaSelectsNothing) {
    CHexEditModel m;
    // An empty load gives no words, so SelectAll has nothing to select. Reloading the same model
    // with five one-byte words selects 0 to 4.
    Load(m, {}, 1);
    m.SelectAll();
    EXPECT_FALSE(m.HasSelection());
    Load(m, Bytes(5, 0), 1);
    m.SelectAll();
    EXPECT_EQ(m.SelectionBegin(), 0);
    EXPECT_EQ(m.SelectionEnd(), 4);
}

} // namespace
} // namespace tessaro
