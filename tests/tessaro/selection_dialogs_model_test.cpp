// The rules of the package, range/lock-map, IC-select and warning dialogs, without a window.
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/ICSelectModel.h"
#include "tessaro/settings/PackageChoice.h"
#include "tessaro/settings/RangeDlgModel.h"
#include "tessaro/settings/RangeModel.h"
#include "tessaro/settings/SelectPackModel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using rangedlg::RangeSet;
using rangedlg::SetEdit;
using smart::Range;
using Ranges = std::vector<Range>;

// ---------------------------------------------------------------- range sets

struct SetCase {
    // The case name doubles as the test's parameter name.
    const char* name;
    // The ranges added one by one before the edit. Each one must be accepted.
    Ranges start;
    // true adds edit to the set, false deletes it.
    bool add;
    Range edit;
    Ranges want;
};

class RangeSetEdit : public ::testing::TestWithParam<SetCase> {};

// Builds the start set, applies the single add or delete, and compares the resulting ordered list
// of closed ranges.
TEST_P(RangeSetEdit, GivesTheSet) {
    const auto& c = GetParam();
    RangeSet set;
    for (const auto& r : c.start)
        ASSERT_EQ(set.Add(r.start, r.end), SetEdit::Done);
    ASSERT_EQ(c.add ? set.Add(c.edit.start, c.edit.end) : set.Delete(c.edit.start, c.edit.end),
              SetEdit::Done);
    EXPECT_EQ(set.Ranges(), c.want);
}

// Ranges are closed and merge when they touch: {0,3} plus {4,7} gives {0,7}. A reversed edit such
// as {7,3} is stored as {3,7}, and deleting {2,5} from {0,7} leaves {0,1} and {6,7}.
INSTANTIATE_TEST_SUITE_P(
    Table, RangeSetEdit,
    ::testing::Values(SetCase{"AddTouching", {{0, 3}}, true, {4, 7}, {{0, 7}}},
                      SetCase{"AddBridging", {{0, 1}, {5, 6}, {9, 9}}, true, {2, 4}, {{0, 6}, {9, 9}}},
                      SetCase{"AddBeforeAll", {{5, 6}}, true, {0, 2}, {{0, 2}, {5, 6}}},
                      SetCase{"AddReversed", {}, true, {7, 3}, {{3, 7}}},
                      SetCase{"DeleteMiddleSplits", {{0, 7}}, false, {2, 5}, {{0, 1}, {6, 7}}},
                      SetCase{"DeleteCoversEnds", {{0, 3}, {6, 9}}, false, {2, 7}, {{0, 1}, {8, 9}}},
                      SetCase{"DeleteWhole", {{2, 3}, {8, 9}}, false, {0, 5}, {{8, 9}}}),
    [](const auto& param) { return std::string(param.param.name); });

// Places 64 single points at 0, 3, ..., 189. The two-wide gaps keep them from touching, so the set
// holds exactly 64 separate ranges, the limit.
RangeSet Full64() {
    RangeSet set;
    for (DWORD k = 0; k < 64; ++k)
        EXPECT_EQ(set.Add(3 * k, 3 * k), SetEdit::Done);
    return set;
}

// At the limit only edits that do not raise the count are allowed. Adding 4-10 touches 3 and
// swallows 6 and 9, so 64 - 3 + 1 = 62 ranges remain. Adding 1 touches 0 and only widens it.
TEST(RangeSetLimit, A65thSeparateRangeOrSplitIsRefusedMergingStillWorks) {
    RangeSet set = Full64();
    const Ranges before = set.Ranges();
    EXPECT_EQ(set.Add(1000, 1001), SetEdit::TooMany);
    EXPECT_EQ(set.Ranges(), before);
    ASSERT_EQ(set.Add(4, 10), SetEdit::Done); // touches 3 and joins 6 and 9
    EXPECT_EQ(set.Size(), 62u);
    set = Full64();
    ASSERT_EQ(set.Add(1, 1), SetEdit::Done); // grows [0, 0] at the limit
    EXPECT_EQ(set.Size(), 64u);
    EXPECT_EQ(set.Ranges()[0], (Range{0, 1}));
    // Adding 190-200 widens the last point 189 to {189,200}, still 64 ranges. Deleting 195-196
    // would split it into a 65th, so the delete is refused with text 122 and suffix " 64".
    set = Full64();
    set.Add(190, 200);
    EXPECT_EQ(set.Delete(195, 196), SetEdit::TooMany);
    const auto msg = rangedlg::TooManySections();
    EXPECT_EQ(msg.stringId, 122);
    EXPECT_EQ(msg.suffix, " 64");
    EXPECT_EQ(msg.caption, "Warning");
}

// Two clicks make one range, the first click its start and the second its end. Clicking the same
// cell twice gives a single cell, and clicking 9 then 7 gives {7,9}. In delete mode two clicks on
// 8 cut {7,9} into {7,7} and {9,9}.
TEST(MapClicks, SameCellTwiceAndEndBeforeStart) {
    std::optional<rangedlg::Message> refused;
    rangedlg::MapSelection sel(32, 0);
    sel.Click({4, false}, refused);
    sel.Click({4, false}, refused);
    EXPECT_EQ(sel.main.Ranges(), (Ranges{{4, 4}}));
    sel.Click({9, false}, refused);
    sel.Click({7, false}, refused);
    EXPECT_EQ(sel.main.Ranges(), (Ranges{{4, 4}, {7, 9}}));
    sel.DeleteMode();
    sel.Click({8, false}, refused);
    sel.Click({8, false}, refused);
    EXPECT_EQ(sel.main.Ranges(), (Ranges{{4, 4}, {7, 7}, {9, 9}}));
    // SelectAll covers all 32 cells and leaves the selection out of adding mode. DeleteAll empties
    // it and returns to adding.
    sel.SelectAll();
    EXPECT_EQ(sel.main.Ranges(), (Ranges{{0, 31}}));
    EXPECT_FALSE(sel.Adding());
    sel.DeleteAll();
    EXPECT_TRUE(sel.main.Ranges().empty());
    EXPECT_TRUE(sel.Adding());
}

// ---------------------------------------------------------------- units and lists

TEST(Units, RescaleRoundsOutwardAndSaysWhenInexact) {
    // Rescaling rounds outward to whole target cells and clears exact when the cover is larger
    // than the input. {1,2} at 1024 is 1024-3071, which lies in 4096-cell 0. {0,2} at 1024 is
    // 0-3071, which needs 2048-cells 0 and 1, up to 4095.
    struct Case {
        Ranges in;
        DWORD from, to;
        Ranges want;
        bool exact;
    };
    const Case cases[] = {
        {{{1, 2}}, 1024, 4096, {{0, 0}}, false},
        {{{4, 7}}, 1024, 4096, {{1, 1}}, true},
        {{{1, 1}}, 4096, 1024, {{4, 7}}, true},
        {{{0, 2}}, 1024, 2048, {{0, 1}}, false},
    };
    for (const auto& c : cases) {
        // exact starts true for each case, because Rescale is checked only for clearing it.
        bool exact = true;
        EXPECT_EQ(rangedlg::Rescale(c.in, c.from, c.to, exact), c.want);
        EXPECT_EQ(exact, c.exact);
    }
}

// A program ROM uses 256-word pages and single words but not bytes. A data ROM with unit 32 gives
// 32 for both page and byte. The flash voice ROM drops the 2K unit but keeps 64K.
TEST(Units, SizesEnabledAndDefaults) {
    using namespace rangedlg;
    RangeInput prog{.romType = kRomProgram, .romSize = 0x1000};
    RangeInput data{.romType = kRomData, .romSize = 0x100, .unit = 32};
    RangeInput voice{.romType = kRomVoice, .romSize = 0x40000};
    RangeInput flash{.romType = kRomVoice, .romSize = 0x200000, .mxicFlash = true};
    EXPECT_EQ(UnitSize(prog, kPage), 256u);
    EXPECT_EQ(UnitSize(data, kPage), 32u);
    EXPECT_EQ(UnitSize(data, kByte), 32u);
    EXPECT_EQ(UnitSize(prog, kWord), 1u);
    EXPECT_EQ(UnitSize(voice, k8K), 8192u);
    EXPECT_TRUE(UnitEnabled(prog, kWord));
    EXPECT_FALSE(UnitEnabled(prog, kByte));
    EXPECT_TRUE(UnitEnabled(voice, k2K));
    EXPECT_FALSE(UnitEnabled(flash, k2K));
    EXPECT_TRUE(UnitEnabled(flash, k64K));
    // The second argument picks the default for programs: page when true, word when false. A voice
    // ROM opens on 1K and its flash form on 64K. A disabled input enables no unit.
    EXPECT_EQ(DefaultUnit(prog, true), kPage);
    EXPECT_EQ(DefaultUnit(prog, false), kWord);
    EXPECT_EQ(DefaultUnit(voice, true), k1K);
    EXPECT_EQ(DefaultUnit(flash, true), k64K);
    EXPECT_EQ(DefaultUnit(data, false), kByte);
    RangeInput off = prog;
    off.disabled = true;
    EXPECT_FALSE(UnitEnabled(off, kPage));
}

// A 0x1000-word IC whose data clock and address shift vary per test. Both drive the list checks
// and the cell size.
_stBODYINFO Qz20m8(WORD dataClk, WORD addrShift) {
    _stBODYINFO ic{};
    std::strcpy(ic.szBody, "QZ20M8");
    ic.nSizeOfCode = 0x1000;
    ic.stProgramming.wDataClk = dataClk;
    ic.stProgramming.wAddrShift = addrShift;
    return ic;
}

struct ListCase {
    const char* start;
    const char* end;
    WORD dataClk;
    bool ok;
    // 0 means no message: either success, or the silent failure of the last case.
    int textId;
    const char* suffix;
};

class ListRead : public ::testing::TestWithParam<ListCase> {};

// Reads one typed row against a 0x1000-word program ROM, row number 1. The start must sit on a
// 0x100 boundary (text 128, "100h)"), and both ends must be hex within 0-FFF with the start not
// above the end (text 123, naming row 1 and the range).
TEST_P(ListRead, ChecksRangeAndAlignment) {
    const auto& c = GetParam();
    const _stBODYINFO ic = Qz20m8(c.dataClk, 0);
    const rangedlg::RangeInput in{.romType = rangedlg::kRomProgram, .romSize = 0x1000, .body = &ic};
    const rangedlg::ListRow rows[] = {{c.start, c.end}};
    rangedlg::Message err;
    const auto set = rangedlg::ReadList(rows, in, 1, true, err);
    EXPECT_EQ(set.has_value(), c.ok);
    EXPECT_EQ(err.stringId, c.textId);
    EXPECT_EQ(err.suffix, c.suffix);
    // Only a real message carries a caption, so a caption is checked only when a text id is
    // expected.
    if (c.textId != 0) {
        EXPECT_EQ(err.caption, "Error");
    }
}

// Up to eight hex digits are accepted with leading zeros, nine are refused. Empty text, non-hex
// text and a start above its end all give text 123.
INSTANTIATE_TEST_SUITE_P(Table, ListRead,
                         ::testing::Values(ListCase{"100H", "1FFH", 0x400, true, 0, ""},
                                           ListCase{"101H", "1FFH", 0x400, false, 128, "100h)"},
                                           ListCase{"1000H", "1000H", 0x400, false, 123, " 1 : 0 ~ FFFh)"},
                                           ListCase{"00000100H", "000001FFH", 0x400, true, 0, ""},
                                           ListCase{"000000100H", "1FFH", 0x400, false, 123,
                                                    " 1 : 0 ~ FFFh)"},
                                           ListCase{"200", "100", 0x400, false, 123, " 1 : 0 ~ FFFh)"},
                                           ListCase{"", "100", 0x400, false, 123, " 1 : 0 ~ FFFh)"},
                                           ListCase{"XYZ", "100", 0x400, false, 123, " 1 : 0 ~ FFFh)"},
                                           ListCase{"100", "1FF", 0, false, 0, ""})); // N 0: silent failure

// With 256-word cells, cells 2-3 are addresses 0x200-0x3FF, printed as upper-case hex with an H
// suffix. Going back, 0x150-0x2FF needs cells 1-2 (0x100-0x2FF), and exact is cleared because
// 0x150 is not a cell boundary.
TEST(ListMap, ConversionsBothWays) {
    const Ranges cells{{2, 3}};
    const auto addr = rangedlg::CellsToAddresses(cells, 256, {});
    ASSERT_EQ(addr, (Ranges{{0x200, 0x3FF}}));
    EXPECT_EQ(rangedlg::HexCell(addr[0].start), "200H");
    EXPECT_EQ(rangedlg::HexCell(addr[0].end), "3FFH");
    bool exact = true;
    const auto back = rangedlg::AddressesToCells(Ranges{{0x150, 0x2FF}}, 256, {}, exact);
    EXPECT_EQ(back.Ranges(), (Ranges{{1, 2}}));
    EXPECT_FALSE(exact);
    // With a zero data clock the cell size follows the address shift: 0x40 gives 512 words and 4
    // gives 256.
    _stBODYINFO ic = Qz20m8(0, 0x40);
    EXPECT_EQ(rangedlg::MapCellSize({.body = &ic}, 1), 512u);
    ic.stProgramming.wAddrShift = 4;
    EXPECT_EQ(rangedlg::MapCellSize({.body = &ic}, 1), 256u);
}

// The list starts with a count byte, then each range is six bytes: start and end, three bytes
// each, low byte first. For example, 0x12345 is 45 23 01. An empty list is the count 0 alone.
TEST(RangeListBytes, LoadRefusesOverrunsBuildsEmptyAsOneZero) {
    EXPECT_EQ(rangedlg::BuildRangeList({}), (std::vector<BYTE>{0}));
    const auto two = rangedlg::BuildRangeList(Ranges{{0x100, 0x1FF}, {0x12345, 0x12346}});
    EXPECT_EQ(two, (std::vector<BYTE>{2, 0x00, 0x01, 0, 0xFF, 0x01, 0, 0x45, 0x23, 0x01, 0x46, 0x23, 0x01}));
    EXPECT_EQ(rangedlg::LoadRangeList(two), (Ranges{{0x100, 0x1FF}, {0x12345, 0x12346}}));
    // A count of 65 is over the 64-range limit and is refused even though the bytes are there. A
    // count of 2 with only six following bytes runs short and is refused too.
    std::vector<BYTE> big(1 + 6 * 65, 0);
    big[0] = 65;
    EXPECT_FALSE(rangedlg::LoadRangeList(big));
    const std::vector<BYTE> shortList{2, 0, 0, 0, 1, 0, 0};
    EXPECT_FALSE(rangedlg::LoadRangeList(shortList));
}

// ---------------------------------------------------------------- lock map

struct LockIc {
    std::vector<_stPARTIALLOCK> units;
    _stPARTIALLOCKARY ary{};
    _stBODYINFO ic{};
    // Each unit lists a byte, a bit, a first page and a last page, as the cases below read them.
    LockIc(BYTE programIdx, std::vector<_stPARTIALLOCK> u) : units(std::move(u)) {
        ary = {static_cast<DWORD>(units.size()), units.data()};
        ic.byProgramIdx = programIdx;
        ic.nSizeOfCode = 0x1000;
        ic.pPartialLockAry = &ary;
    }
};

// With program index 3, selecting both cells sets bits 2 and 3 of the two units, which is 0x0C in
// map byte 2. Loading that map gives back cells 0-1.
TEST(LockMap, Qz33b4BothUnits) {
    LockIc q(3, {{1, 2, 5, 5}, {1, 3, 6, 9}});
    const auto units = rangedlg::SplitLockUnits(q.ic);
    RangeSet sel, block;
    sel.Add(0, 1);
    std::vector<std::string> skipped;
    const auto map = rangedlg::BuildLockMap(q.ic, units, sel, block, skipped);
    std::vector<BYTE> want(64, 0);
    want[2] = 0x0C;
    EXPECT_EQ(map, want);
    EXPECT_TRUE(skipped.empty());
    RangeSet again, againBlock;
    rangedlg::LoadLockMap(q.ic, units, map, again, againBlock);
    EXPECT_EQ(again.Ranges(), (Ranges{{0, 1}}));
}

TEST(LockMap, Index19WordsBlockOneAndMalformedUnits) {
    // Unit 0 spans pages 0-15; units 1-6 lie inside it (only 5 kept), unit 7 outside.
    LockIc q(19, {{34, 3, 0, 15},
                  {34, 4, 0, 0},
                  {34, 5, 1, 1},
                  {34, 6, 2, 3},
                  {34, 7, 4, 4},
                  {34, 8, 5, 5},
                  {34, 9, 6, 6},
                  {35, 0, 16, 31}});
    // Unit 0 alone is a main unit; the five kept inner units form block1, the last with bit 8.
    const auto units = rangedlg::SplitLockUnits(q.ic);
    ASSERT_EQ(units.main.size(), 1u);
    ASSERT_EQ(units.block1.size(), 5u);
    EXPECT_EQ(units.block1[4].byBit, 8);
    // Selecting cell 0 at program index 19 sets unit 0's bit 3, which is 0x08 in map byte 4.
    RangeSet sel, block;
    sel.Add(0, 0);
    std::vector<std::string> skipped;
    auto map = rangedlg::BuildLockMap(q.ic, units, sel, block, skipped);
    std::vector<BYTE> want(64, 0);
    want[4] = 0x08;
    EXPECT_EQ(map, want);

    // All four units are main. Those with byte 10, bit 20 or byte 66 are skipped and listed in
    // skipped. Only byte 34, bit 1 lands, as 0x02 in map byte 4.
    LockIc bad(19, {{10, 3, 0, 0}, {34, 20, 1, 1}, {66, 1, 2, 2}, {34, 1, 3, 3}});
    const auto badUnits = rangedlg::SplitLockUnits(bad.ic);
    ASSERT_EQ(badUnits.main.size(), 4u);
    RangeSet all;
    all.Add(0, 3);
    skipped.clear();
    map = rangedlg::BuildLockMap(bad.ic, badUnits, all, block, skipped);
    std::fill(want.begin(), want.end(), 0);
    want[4] = 0x02;
    EXPECT_EQ(map, want);
    EXPECT_EQ(skipped.size(), 3u);
}

// Words are two bytes, so zero bytes 0xA00-0xBFF are words 0x500-0x5FF: exactly unit 0's page 5 at
// 256 words a page. Because every word in the selected unit is zero, that range is reported.
TEST(LockMap, ZeroCodeAskAndShortImage) {
    LockIc q(3, {{1, 2, 5, 5}, {1, 3, 6, 9}});
    const auto units = rangedlg::SplitLockUnits(q.ic);
    RangeSet sel;
    sel.Add(0, 0);
    std::vector<BYTE> code(0x2000, 0xFF);
    std::fill(code.begin() + 0xA00, code.begin() + 0xC00, 0);
    EXPECT_EQ(rangedlg::ZeroCodeRanges(units, sel, code, 256), "\n500H--5FFH");
    // One nonzero byte in the page means the page is no longer all zero, so nothing is reported.
    code[0xA01] = 1;
    EXPECT_EQ(rangedlg::ZeroCodeRanges(units, sel, code, 256), "");
    // An image ending inside the unit: its missing words are not zero.
    std::vector<BYTE> shortCode(0xB00, 0);
    EXPECT_EQ(rangedlg::ZeroCodeRanges(units, sel, shortCode, 256), "");
    EXPECT_EQ(rangedlg::ZeroCodeRanges(units, sel, {}, 256), "");
}

// ---------------------------------------------------------------- the whole range dialog

TEST(RangeDialog, VoiceUnitSwitchWarnsAndRescales) {
    // A page-erase voice ROM opens in map mode on 1K cells. Cells 1-2 (0x400-0xBFF) become 4K cell
    // 0, which covers more, so text 140 warns.
    rangedlg::CRangDlgModel m({.romType = rangedlg::kRomVoice, .romSize = 0x10000, .isPageErase = true}, {});
    ASSERT_TRUE(m.MapMode());
    EXPECT_EQ(m.UnitRadio(), rangedlg::k1K);
    std::optional<rangedlg::Message> refused;
    m.Selection().Click({1, false}, refused);
    m.Selection().Click({2, false}, refused);
    const auto warn = m.SetUnit(rangedlg::k4K);
    ASSERT_TRUE(warn);
    EXPECT_EQ(warn->stringId, 140);
    EXPECT_EQ(m.Selection().main.Ranges(), (Ranges{{0, 0}}));
    EXPECT_FALSE(m.SetUnit(rangedlg::k1K)); // 4K -> 1K divides exactly
}

TEST(RangeDialog, MapListRoundTripAndRefusals) {
    const _stBODYINFO ic = Qz20m8(0x400, 0);
    const rangedlg::RangeInput in{
        .romType = rangedlg::kRomProgram, .romSize = 0x1000, .body = &ic, .isPageErase = true};
    rangedlg::CRangDlgModel m(in, {});
    std::optional<rangedlg::Message> msg;
    m.Selection().Click({2, false}, msg);
    m.Selection().Click({3, false}, msg);
    // Page-erase opens in map mode; a plain range opens in list mode.
    rangedlg::RangeInput plain = in;
    plain.isPageErase = false;
    rangedlg::CRangDlgModel typed(plain, {});
    ASSERT_FALSE(typed.MapMode());
    typed.rows = {{"150H", "2FFH"}};
    ASSERT_TRUE(typed.ToMap(msg));
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->stringId, 125);
    EXPECT_EQ(typed.Selection().main.Ranges(), (Ranges{{1, 2}}));
    typed.Selection().DeleteAll();
    typed.Selection().Click({2, false}, msg);
    typed.Selection().Click({3, false}, msg);
    typed.ToList();
    ASSERT_EQ(typed.rows.size(), 1u);
    EXPECT_EQ(typed.rows[0].start, "200H");
    EXPECT_EQ(typed.rows[0].end, "3FFH");
    // An unreadable row keeps the dialog in list mode and returns text 123.
    typed.rows = {{"Z", "1"}};
    EXPECT_FALSE(typed.ToMap(msg));
    EXPECT_FALSE(typed.MapMode());
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->stringId, 123);
    // Deleting from an empty list gives text 121. Adding allows 64 rows silently, and the 65th
    // gives text 122 with " 64".
    typed.ClearRows();
    EXPECT_EQ(typed.DeleteRow()->stringId, 121);
    for (int k = 0; k < 64; ++k)
        ASSERT_FALSE(typed.AddRow());
    const auto full = typed.AddRow();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->stringId, 122);
    EXPECT_EQ(full->suffix, " 64");
}

// With no input, OK builds the empty list, the single count byte 0.
TEST(RangeDialog, OkBuildsListsAndReadsOnlyWhatIsThere) {
    const _stBODYINFO ic = Qz20m8(0x400, 0);
    const rangedlg::RangeInput in{.romType = rangedlg::kRomProgram, .romSize = 0x1000, .body = &ic};
    rangedlg::CRangDlgModel empty(in, {});
    std::optional<rangedlg::Message> msg;
    EXPECT_EQ(empty.OnOK({}, msg)->bytes, (std::vector<BYTE>{0}));
    // Two ranges in the six-byte form: 0x100-0x1FF and 0x800-0xBFF. OK rebuilds the same bytes
    // from the rows.
    const std::vector<BYTE> two{2, 0, 1, 0, 0xFF, 1, 0, 0, 8, 0, 0xFF, 0x0B, 0};
    rangedlg::CRangDlgModel m(in, two);
    ASSERT_EQ(m.rows.size(), 2u);
    EXPECT_EQ(m.rows[1].start, "800H");
    EXPECT_EQ(m.OnOK({}, msg)->bytes, two);
    // The edited start 101H is off the 0x100 boundary, so OK fails with text 128.
    m.rows[0].start = "101H";
    EXPECT_FALSE(m.OnOK({}, msg));
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->stringId, 128);
    // A count of 200 over six bytes cannot be read. The model marks the input refused and opens
    // with no rows.
    std::vector<BYTE> overrun(7, 0);
    overrun[0] = 200;
    rangedlg::CRangDlgModel refused(in, overrun);
    EXPECT_TRUE(refused.InputRefused());
    EXPECT_TRUE(refused.rows.empty());
}

// In lock mode each lock unit is one cell and the list is off. Bit 2 of map byte 2 is unit
// (1,2,5,5), so cell 0 opens selected.
TEST(RangeDialog, LockResultAsksForZeroCode) {
    LockIc q(3, {{1, 2, 5, 5}, {1, 3, 6, 9}});
    const rangedlg::RangeInput in{.romType = rangedlg::kRomProgram,
                                  .romSize = 0x1000,
                                  .body = &q.ic,
                                  .isLock = true,
                                  .isLockDef = true};
    std::vector<BYTE> map(64, 0);
    map[2] = 0x04;
    rangedlg::CRangDlgModel m(in, map);
    ASSERT_TRUE(m.MapMode());
    EXPECT_FALSE(m.ListEnabled());
    EXPECT_EQ(m.CellCount(), 2u);
    EXPECT_EQ(m.Selection().main.Ranges(), (Ranges{{0, 0}}));
    // All code is zero, but only the selected unit's page 5 is reported, as 500H--5FFH. The map
    // bytes come back unchanged.
    std::vector<BYTE> code(0x2000, 0);
    std::optional<rangedlg::Message> msg;
    const auto r = m.OnOK(code, msg);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bytes, map);
    EXPECT_EQ(r->zeroCode, "\n500H--5FFH");
}

// ---------------------------------------------------------------- map geometry

TEST(MapGeometry, CellsRowsHitsAndScroll) {
    const auto layout = rangedlg::LayoutMap(16, 0, 400, nullptr, false);
    ASSERT_EQ(layout.cells.size(), 16u);
    EXPECT_EQ(layout.cells[9].second.left, 70 + 40);
    EXPECT_EQ(layout.cells[9].second.top, 90);
    const auto hit = rangedlg::HitTest(layout, 70 + 2 * 40 + 5, 75);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->cell, 2u);
    EXPECT_FALSE(rangedlg::HitTest(layout, 10, 10));
    // Only three rows of eight, 24 of 64 cells, are laid out for a height of 70 + 3 * 20.
    EXPECT_EQ(rangedlg::LayoutMap(64, 0, 70 + 3 * 20, nullptr, false).cells.size(), 24u);
    // A 0x1000 ROM with 256-word cells gives 3 map rows, which fit in 400. 0x10000 needs more
    // rows, so the map scrolls.
    EXPECT_EQ(rangedlg::MapRows(0x1000, 256), 3u);
    EXPECT_FALSE(rangedlg::NeedsScroll(3, 400));
    EXPECT_TRUE(rangedlg::NeedsScroll(rangedlg::MapRows(0x10000, 256), 400));
    LockIc q(3, {{1, 2, 5, 5}, {1, 3, 6, 9}});
    const auto units = rangedlg::SplitLockUnits(q.ic);
    // Lock cells are placed at their pages: unit 0 at page 5 starts at 70 + 5 * 40.
    const auto lock = rangedlg::LayoutMap(2, 0, 400, &units, true);
    ASSERT_EQ(lock.cells.size(), 2u);
    EXPECT_EQ(lock.cells[0].second.left, 70 + 5 * 40);
    EXPECT_EQ(lock.cells[0].second.top, 90);
    EXPECT_EQ(lock.cells[1].second.right, 70 + 8 * 40); // pages 6-9 clipped at the row end
}

// ---------------------------------------------------------------- IC select and warnings

TEST(ICSelect, RecentListParseRebuildAndFilter) {
    EXPECT_EQ(icselect::ParseRecent("QZ20M8, QZ12S5,VOICE"), (std::vector<std::string>{"QZ20M8", "QZ12S5"}));
    EXPECT_EQ(icselect::RebuildRecent({"QZ20M8", "QZ12S5"}, "QZ12S5"), "QZ12S5,QZ20M8");
    EXPECT_EQ(icselect::RebuildRecent({"QZ20M8", "QZ12S5"}, "QZ20M8"), "QZ20M8,QZ12S5");
    // Only entries with 0 or 1 are listed, sorted by name.
    EXPECT_EQ(icselect::ListedICs({{"QZB", 0}, {"QZA", 1}, {"QZH", 4}, {"QZX", 6}}),
              (std::vector<std::string>{"QZA", "QZB"}));
}

// The stored list puts the unknown QZ99X9 first, so the dialog opens on the recent side and OK
// refuses it as unsupported.
TEST(ICSelect, SidesClearAndOk) {
    auto known = [](const std::string& n) { return n != "QZ99X9"; };
    icselect::CICSelectModel m({"QZ20M8", "QZ12S5"}, "QZ99X9,QZ20M8", known);
    EXPECT_EQ(m.m_radioFrom, 0);
    std::string chosen, stored;
    EXPECT_EQ(m.OnOK(chosen, stored), icselect::CICSelectModel::Ok::Unsupported);
    // Clear removes the selected recent row. Clearing the last row disables the recent side and
    // switches to the whole list.
    m.Clear();
    EXPECT_EQ(m.m_saRecentIC, std::vector<std::string>{"QZ20M8"});
    m.Clear(); // the last row: Clear All
    EXPECT_FALSE(m.recentRadioEnabled);
    EXPECT_EQ(m.m_radioFrom, 1);
    // The whole list is sorted, so row 0 is QZ12S5. The stored recent list is then just that name.
    EXPECT_EQ(m.OnOK(chosen, stored), icselect::CICSelectModel::Ok::Accepted);
    EXPECT_EQ(chosen, "QZ12S5"); // sorted: row 0
    EXPECT_EQ(stored, "QZ12S5");
    // With no ICs there is nothing to clear, and OK cancels.
    icselect::CICSelectModel empty({}, "", known);
    EXPECT_FALSE(empty.clearEnabled);
    EXPECT_EQ(empty.OnOK(chosen, stored), icselect::CICSelectModel::Ok::Cancelled);
    // A stored list with nothing usable in it opens on the whole list.
    for (const char* storedList : {"VOICE", ",", " , VOICE"}) {
        icselect::CICSelectModel none({"QZ20M8"}, storedList, known);
        EXPECT_FALSE(none.recentRadioEnabled) << storedList;
        EXPECT_EQ(none.m_radioFrom, 1) << storedList;
        EXPECT_EQ(none.OnOK(chosen, stored), icselect::CICSelectModel::Ok::Accepted) << storedList;
        EXPECT_EQ(chosen, "QZ20M8");
    }
}

// The lock word is any mix of upper and lower case but no extra characters. The range word must be
// "Partial" exactly.
TEST(Warnings, TypedWords) {
    for (const char* yes : {"lock", "LOCK", "Lock"})
        EXPECT_TRUE(icselect::AcceptLockWord(yes)) << yes;
    for (const char* no : {"", "lck", "Lock "})
        EXPECT_FALSE(icselect::AcceptLockWord(no)) << no;
    EXPECT_TRUE(icselect::AcceptRangeWord("Partial"));
    for (const char* no : {"", "partial", "PARTIAL"})
        EXPECT_FALSE(icselect::AcceptRangeWord(no)) << no;
}

// ---------------------------------------------------------------- package choice

struct PackFixture : ::testing::Test {
    DWORD rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    _stPACKLIST list{8, rows, 0};
    selpack::SelectPackInput in{.nTrim3V = 2,
                                .bShow3V = 0,
                                .writerType = writer::WRITER_KESTRANE,
                                .packList = &list,
                                .packages = {{"8DIP", 0},
                                             {"16SOP-A", 1},
                                             {"ICP(Harrel-1)", 0},
                                             {"ICP(Harrel-2)", 0},
                                             {"ICP(Harrel-3)", 0},
                                             {"ICP(Harrel-4)", 0},
                                             {"ICP(Harrel-5)", 0}},
                                .trimVolt = "1,2,3.0V,3.3V,0,1,5.0V",
                                .byProgramSet = 4,
                                .wProgramVDD = 0x0500};
    // The chosen package is kept in statics of CSelectPackDlg, so each test starts by clearing it.
    void SetUp() override {
        CSelectPackDlg::ResetPackageMemory();
        list.dwCount = 7;
    }
};

// The first connection shows the socket packages plus ICP(Harrel-1) and -4 and selects Harrel-1.
// The ICP connection lists all five and selects Harrel-3.
TEST_F(PackFixture, ConnectionRowsAndFirstChoice) {
    selpack::SelectPackModel m(in);
    m.Open();
    EXPECT_EQ(m.connections, (std::vector<std::string>{"Pellick", "ICP"}));
    EXPECT_EQ(m.rows, (std::vector<std::string>{"8DIP", "16SOP-A", "ICP(Harrel-1)", "ICP(Harrel-4)"}));
    EXPECT_EQ(m.rows[m.rowSel], "ICP(Harrel-1)");
    m.SelectConnection(1);
    EXPECT_EQ(m.rows, (std::vector<std::string>{"ICP(Harrel-1)", "ICP(Harrel-2)", "ICP(Harrel-3)",
                                                "ICP(Harrel-4)", "ICP(Harrel-5)"}));
    EXPECT_EQ(m.rows[m.rowSel], "ICP(Harrel-3)");
    EXPECT_TRUE(m.GuideClickable());
}

// With bShow3V the ICP rows split into 3.3V and 5.0V rows. Row 2 is Harrel-1 at 3.3V, and OK
// stores the name without the voltage, the 3V flag and index 2.
TEST_F(PackFixture, TwoVoltageRowsAndOkOnThe3VRow) {
    in.bShow3V = 1;
    selpack::SelectPackModel m(in);
    m.Open();
    EXPECT_EQ(m.rows, (std::vector<std::string>{"8DIP", "16SOP-A", "ICP(Harrel-1) 3.3V", "ICP(Harrel-1) 5.0V",
                                                "ICP(Harrel-4) 3.3V", "ICP(Harrel-4) 5.0V"}));
    m.SelectPackage(2);
    const auto ok = m.OnOK("");
    ASSERT_TRUE(ok.accepted);
    EXPECT_EQ(CSelectPackDlg::s_strPackage, "ICP(Harrel-1)");
    EXPECT_EQ(CSelectPackDlg::m_bPackage3V, 1);
    EXPECT_EQ(m.m_bSel3V, 1);
    EXPECT_EQ(CSelectPackDlg::s_bSelPack, 1);
    EXPECT_EQ(CSelectPackDlg::s_PackIndex, 2);
    EXPECT_EQ(list.dwDefault, 2u);
}

// The package chosen on OK is remembered across dialogs: reopening restores both the connection
// and the row.
TEST_F(PackFixture, ReopeningRestoresConnectionAndPackage) {
    {
        selpack::SelectPackModel m(in);
        m.Open();
        m.SelectPackage(1); // 16SOP-A
        ASSERT_TRUE(m.OnOK("5.0V").accepted);
    }
    selpack::SelectPackModel again(in);
    again.Open();
    EXPECT_EQ(again.connectionSel, 0);
    EXPECT_EQ(again.rows[again.rowSel], "16SOP-A");
    {
        selpack::SelectPackModel m(in);
        m.Open();
        m.SelectConnection(1);
        m.SelectPackage(3); // ICP(Harrel-4)
        ASSERT_TRUE(m.OnOK("").accepted);
    }
    selpack::SelectPackModel icp(in);
    icp.Open();
    EXPECT_EQ(icp.connectionSel, 1);
    EXPECT_EQ(icp.rows[icp.rowSel], "ICP(Harrel-4)");
}

// The file's default 16SOP-A becomes list default 1 on Open. Choosing 8DIP then makes OK fail with
// the mismatch text and store nothing.
TEST_F(PackFixture, FileDefaultMismatchCancelsAndKeepsTheChoice) {
    selpack::SelectPackModel m(in);
    m.m_strDefault = "16SOP-A";
    m.Open();
    EXPECT_EQ(list.dwDefault, 1u);
    m.SelectPackage(0); // 8DIP
    const auto ok = m.OnOK("");
    EXPECT_FALSE(ok.accepted);
    EXPECT_EQ(ok.error, "The specified IC package for this programming file is");
    EXPECT_EQ(CSelectPackDlg::s_bSelPack, 0);
    EXPECT_EQ(CSelectPackDlg::s_strPackage, "");
}

// An unsupported writer shows text 166 and disables OK and the prompt.
TEST_F(PackFixture, UnsupportedWriterOrEmptyList) {
    in.writerType = writer::WRITER_OSTREL;
    selpack::SelectPackModel none(in);
    none.Open();
    EXPECT_EQ(none.listTextId, 166);
    EXPECT_FALSE(none.okEnabled);
    EXPECT_FALSE(none.promptEnabled);
    EXPECT_FALSE(none.wide);
    // With no packages the connection combo shows text 165 and OK is off. OK still accepts and
    // stores an empty package at index 0.
    in.writerType = writer::WRITER_KESTRANE;
    in.packages.clear();
    selpack::SelectPackModel empty(in);
    empty.Open();
    EXPECT_EQ(empty.connectionTextId, 165);
    EXPECT_FALSE(empty.okEnabled);
    // The combo shows only the "no support" text: picking it changes nothing.
    empty.SelectConnection(0);
    EXPECT_TRUE(empty.rows.empty());
    in.packList = nullptr;
    selpack::SelectPackModel noList(in);
    noList.Open();
    noList.SelectConnection(0);
    EXPECT_TRUE(noList.rows.empty());
    const auto ok = empty.OnOK("");
    EXPECT_TRUE(ok.accepted);
    EXPECT_EQ(CSelectPackDlg::s_strPackage, "");
    EXPECT_EQ(CSelectPackDlg::s_PackIndex, 0);
}

// 16SOP-A has a picture, so the DIP box shows and the dialog widens. 8DIP has none, which hides
// the box and moves the trim rows up.
TEST_F(PackFixture, TrimDipAndPicture) {
    selpack::SelectPackModel m(in);
    m.m_bConvertToDIP = 1;
    m.Open();
    m.SelectPackage(1);
    EXPECT_TRUE(m.dipVisible);
    EXPECT_FALSE(m.dipChecked); // a change by the user clears the mark
    EXPECT_EQ(m.m_bConvertToDIP, 0);
    EXPECT_TRUE(m.wide);
    EXPECT_EQ(m.picture, "16SOP-A");
    EXPECT_EQ(m.trimRows, std::vector<std::string>{"5.0V"});
    EXPECT_FALSE(m.trimMovedUp);
    m.SelectPackage(0);
    EXPECT_FALSE(m.dipVisible);
    EXPECT_FALSE(m.wide);
    EXPECT_TRUE(m.trimMovedUp);
    // 5.0V parses to 0x0500 = 1280.
    EXPECT_EQ(m.OnOK("5.0V").trimSetting, "TrimRCVDD=1280");
    // With nTrim3V 1 the trim rows are 3.0V and 3.3V. 3.3V parses to 0x0303 = 771, written with
    // four digits as 0771.
    in.nTrim3V = 1;
    selpack::SelectPackModel m3(in);
    m3.Open();
    EXPECT_EQ(m3.trimRows, (std::vector<std::string>{"3.0V", "3.3V"}));
    EXPECT_EQ(m3.OnOK("3.3V").trimSetting, "TrimRCVDD=0771");
    // An empty trim text hides the trim control and gives no setting.
    in.trimVolt = "";
    selpack::SelectPackModel none(in);
    none.Open();
    EXPECT_FALSE(none.trimVisible);
    EXPECT_EQ(none.OnOK("").trimSetting, "");
}

TEST(PackRules, TrimGroupsPicturesAndTexts) {
    // Without a matching group there are no rows.
    EXPECT_EQ(selpack::TrimVoltRows("2,1,9.9V,1,0,1,1,3.6V", true), std::vector<std::string>{"3.6V"});
    EXPECT_TRUE(selpack::TrimVoltRows("3.0,5.0", false).empty());
    // The whole volts go into the high byte and the tenths into the low byte, so 3.3V is 0x0303.
    // Parsing stops at the first comma.
    EXPECT_EQ(selpack::ParseFloatStringAndTranslate("3.3V"), 0x0303);
    EXPECT_EQ(selpack::ParseFloatStringAndTranslate("5.0V,x"), 0x0500);
    EXPECT_EQ(selpack::PictureNames().size(), 97u);
    // The lookup ignores case and returns the stored spelling. 8DIP has no picture.
    EXPECT_EQ(selpack::FindPicture("icp(harrel-3) 3.3v"), "ICP(Harrel-3) 3.3V");
    EXPECT_FALSE(selpack::FindPicture("8DIP"));
    EXPECT_EQ(selpack::VoltText3(4), "3.3V");
    EXPECT_EQ(selpack::VoltText5(0x0500), "5.0V");
    // In a 400 x 300 dialog OK sits 50 left of the centre (200 - 80 - 50 = 70), Cancel 50 right of
    // it (250), and both 50 above the bottom (300 - 24 - 50 = 226).
    const auto b = selpack::SelectPackModel::PlaceButtons(400, 300, 80, 24, true);
    EXPECT_EQ(b.okLeft, 200 - 80 - 50);
    EXPECT_EQ(b.cancelLeft, 250);
    EXPECT_EQ(b.top, 300 - 24 - 50);
    EXPECT_EQ(selpack::SelectPackModel::PlaceButtons(240, 300, 80, 24, false).okLeft, 20);
    // A missing file gives its own text, code 31 asks for Acrobat Reader, code 5 is shown as is,
    // and 42 gives no message.
    EXPECT_EQ(selpack::GuideFailure(false, 0, "/x.pdf", nullptr), "File does not exist.");
    EXPECT_EQ(selpack::GuideFailure(true, 31, "/x.pdf", nullptr),
              "Unable to open '/x.pdf'.\nPlease install Acrobat Reader.");
    EXPECT_EQ(selpack::GuideFailure(true, 5, "/x.pdf", nullptr), "Error Code:5");
    EXPECT_EQ(selpack::GuideFailure(true, 42, "/x.pdf", nullptr), "");
}

} // namespace
