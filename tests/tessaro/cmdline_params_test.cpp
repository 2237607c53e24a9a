// The console commands' parameters and ranges without a writer: the path rule,
// writer numbers, range syntax and checks, the lock map, the merge of blank
// check, program and verify, the write-IC value and the checksum report line.
#include "../support/named_case.h"

#include "tessaro/mainwindow/CmdLineParams.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace cmdline;
using quillon_test::PrintTo;

// ---- the parameter reader ------------------------------------------------------------------

struct ParamCase {
    // One row: the command line, the letter whose parameter is taken, the value expected (nullopt
    // when the letter is absent) and what must remain of the line afterwards.
    const char* name;
    const char* line;
    char letter;
    std::optional<std::string> value;
    std::string rest; // after taking `letter`
};

class ParamLineTest : public ::testing::TestWithParam<ParamCase> {};

// Take removes the first parameter of that letter and returns its value; Rest gives what is left,
// trimmed, with leftover parameters separated by one blank even when they were chained, so taking
// B from "/B/P/VProgram=100h-2FFh" leaves "/P /VProgram=100h-2FFh".
TEST_P(ParamLineTest, TakesTheValueAndLeavesTheRest) {
    const ParamCase& c = GetParam();
    ParamLine line(c.line);
    EXPECT_EQ(line.Take(c.letter), c.value);
    EXPECT_EQ(line.Rest(), c.rest);
}

// A value runs up to the next parameter, blanks included, so "/tmp/my file.mtp" stays whole.
// Slashes inside paths, inside "28SOP/B" and inside a quoted user-data name stay in their values,
// while "/T1" after a blank and a "/P" chained after "/B" start parameters of their own.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParamLineTest,
    ::testing::Values(
        ParamCase{"path_keeps_slashes_and_case", " /F/home/Me/wx/A.MTP /W2", 'F', "/home/Me/wx/A.MTP", "/W2"},
        ParamCase{"path_with_slash_w_inside", "/F/tmp/w2/b.mtp", 'F', "/tmp/w2/b.mtp", ""},
        ParamCase{"order_does_not_matter", " /W2 /F/tmp/a.mtp", 'W', "2", "/F/tmp/a.mtp"},
        ParamCase{"letter_any_case", " /w3", 'W', "3", ""},
        ParamCase{"writer_value_ends_at_next_param", "/W2x /F/a.mtp", 'W', "2x", "/F/a.mtp"},
        ParamCase{"absent", " /F/a.mtp", 'W', std::nullopt, "/F/a.mtp"},
        ParamCase{"chained_signs_are_empty", " /B/P/VProgram=100h-2FFh", 'B', "", "/P /VProgram=100h-2FFh"},
        ParamCase{"chained_last_sign_has_the_value", " /B/P/VProgram=100h-2FFh", 'V', "Program=100h-2FFh",
                  "/B /P"},
        ParamCase{"sign_after_a_range_value", " /PProgram=0h-17Fh/VProgram", 'P', "Program=0h-17Fh",
                  "/VProgram"},
        ParamCase{"sign_after_a_range_value_has_its_own", " /PProgram=0h-17Fh/VProgram", 'V', "Program",
                  "/PProgram=0h-17Fh"},
        ParamCase{"first_of_two_is_taken", " /EData /EProgram", 'E', "Data", "/EProgram"},
        ParamCase{"text_before_parameters_is_left", " junk /W1", 'W', "1", "junk"},
        ParamCase{"value_with_blanks_runs_to_next_param", " /F/tmp/my file.mtp /K8DIP", 'F',
                  "/tmp/my file.mtp", "/K8DIP"},
        ParamCase{"slash_after_text_is_value", " /Fa/b /R2", 'F', "a/b", "/R2"},
        // An absolute path after a blank belongs to the value before it: one whose value
        // would hold a "/" no such parameter takes, and one that names what exists.
        ParamCase{"second_path_is_no_trim_switch", " /F/data/a.MTP /tank/b.OTP /K8DIP", 'F',
                  "/data/a.MTP /tank/b.OTP", "/K8DIP"},
        ParamCase{"path_after_the_package_is_its_text", " /K8DIP /tmp/none/b.OTP", 'T', std::nullopt,
                  "/K8DIP /tmp/none/b.OTP"},
        ParamCase{"existing_folder_is_no_parameter", " /K8DIP /tmp", 'T', std::nullopt, "/K8DIP /tmp"},
        ParamCase{"trim_switch_itself", " /K8DIP /T1", 'T', "1", "/K8DIP"},
        ParamCase{"package_may_hold_a_slash", " /K28SOP/B /W2", 'K', "28SOP/B", "/W2"},
        ParamCase{"user_data_keeps_chained_slashes", " /U0-100H-8-0-0-\"/P/x.bin\"", 'U',
                  "0-100H-8-0-0-\"/P/x.bin\"", ""}));

// The remaining text, here a range sign left untaken, is quoted whole inside the message.
TEST(ParamLine, InvalidParameterTextQuotesTheRest) {
    EXPECT_EQ(InvalidParameterText("/EProgram"), "Invalid parameter : \"/EProgram\" !");
}

// The writer number expected for a raw /W value; nullopt means the value is refused.
struct WriterCase {
    const char* name;
    std::optional<std::string> value;
    std::optional<int> number;
};
class WriterNumberTest : public ::testing::TestWithParam<WriterCase> {};
TEST_P(WriterNumberTest, Parses) {
    EXPECT_EQ(ParseWriterNumber(GetParam().value), GetParam().number);
}
// Absent, empty and "0" all give writer 1 and surrounding blanks are trimmed; trailing letters, an
// "h" mark and an eleven-digit number are refused.
INSTANTIATE_TEST_SUITE_P(Rows, WriterNumberTest,
                         ::testing::Values(WriterCase{"absent_is_1", std::nullopt, 1},
                                           WriterCase{"empty_is_1", "", 1}, WriterCase{"zero_is_1", "0", 1},
                                           WriterCase{"two", "2", 2}, WriterCase{"blanks_around", " 3 ", 3},
                                           WriterCase{"trailing_letter", "2x", std::nullopt},
                                           WriterCase{"letters", "abc", std::nullopt},
                                           WriterCase{"huge_is_refused", "99999999999", std::nullopt},
                                           WriterCase{"hex_is_refused", "2h", std::nullopt}));

// ---- ranges on made-up ICs -----------------------------------------------------------------

struct IcDouble {
    _stBODYINFO ic{};
    // Storage for the partial-lock entries that lockTable points into.
    std::vector<_stPARTIALLOCK> locks;
    // The count and pointer handed to ic through pPartialLockAry.
    _stPARTIALLOCKARY lockTable{};

    // The name appears in messages, as "(MCU:QZ20M8)"; sizes are in words per ROM kind, and a size
    // of 0 means the kind is absent, which is why "Voice" is refused on Mtp().
    IcDouble(const char* name, DWORD bodyType, DWORD code, DWORD option, DWORD data, DWORD voice) {
        std::snprintf(ic.szBody, sizeof ic.szBody, "%s", name);
        ic.nBodyType = bodyType;
        ic.nSizeOfCode = code;
        ic.nSizeOfOpt = option;
        ic.nSizeOfData = data;
        ic.nSizeOfVoice = voice;
        ic.stProgramming.wDataClk = 16; // a unit of 4 words
        ic.nLockProAddr = 0;
        // Program lock is bit 0x01 of word 0 and data lock bit 0x02 of word 1; the lock map keeps
        // two bytes per word, so whole data sets map[2] to 0x02.
        ic.nLockProMask = 0x01;
        ic.nLockDatAddr = 1;
        ic.nLockDatMask = 0x02;
        // ic refers to this object's own lockTable, so it sees whatever SetLocks installs.
        ic.pPartialLockAry = &lockTable;
    }
    void SetLocks(std::vector<_stPARTIALLOCK> entries) {
        locks = std::move(entries);
        // Rebuilt on each call so count and pointer match the vector just moved in; an empty list
        // gives a count of 0.
        lockTable = {static_cast<DWORD>(locks.size()), locks.data()};
    }
};

// An IC like the 20M8: 0x1000 program words, option, data; no voice.
IcDouble Mtp() {
    IcDouble d("QZ20M8", BODY_TYPE_MTP, 0x1000, 0x20, 0x100, 0);
    // Each entry reads as word, bit, first page and last page of 256 words, as the lock-map tests
    // show: bit 3 of word 0 locks pages 0-1, bit 4 of word 0 pages 2-5, and bit 2 of word 1 pages
    // 6-7.
    d.SetLocks({{0, 3, 0, 1}, {0, 4, 2, 5}, {1, 2, 6, 7}});
    return d;
}

// The operation, the range value and the expected message, with "" meaning accepted.
struct RangeCase {
    const char* name;
    int op;
    const char* value;
    std::string text; // "" accepted
};
class RangeTest : public ::testing::TestWithParam<RangeCase> {};

// Three checks run in turn: the operation against the IC, then the range syntax, then the range
// against the IC and operation; the first non-empty message is the result.
TEST_P(RangeTest, ParsesAndChecks) {
    const RangeCase& c = GetParam();
    IcDouble d = Mtp();
    _CMD_RANGE range;
    std::string text = CheckOp(c.op, &d.ic);
    if (text.empty()) {
        text = ParseROMRange(c.value, &d.ic, range);
    }
    if (text.empty()) {
        text = AdvancedCheckRange(c.op, &d.ic, range);
    }
    EXPECT_EQ(text, c.text);
}

// Worked rows: 100h-27Fh is 180h words, not a multiple of 256, so the erase is refused; 101h
// breaks the 4-word unit; FFFh is the last word of a 1000h-word ROM, so 1000h is one past. A hex
// number lacking its "h" is not a number and the marked form is suggested, while 100000000h parses
// and is then out of range.
INSTANTIATE_TEST_SUITE_P(
    Rows, RangeTest,
    ::testing::Values(
        RangeCase{"whole_ic", OP_PROGRAM, "", ""},
        RangeCase{"program_range_and_whole_option", OP_ERASE, "Program=100h-2FFh,Option", ""},
        RangeCase{"page_erase_needs_256_words", OP_ERASE, "Program=100h-27Fh",
                  "This MCU can only support page erase (start address and range must be the multiple of 256 "
                  "words) !"},
        RangeCase{"unit_of_4_words", OP_PROGRAM, "Program=101h-2FFh",
                  "The specified Program ROM start address or range must be the multiple of 4h words"},
        RangeCase{"end_past_the_rom", OP_VERIFY, "Program=0-FFFFFh",
                  "Specified range is invalid ! (it must between 0h ~ FFFh)"},
        RangeCase{"end_on_the_last_word", OP_VERIFY, "Program=0-FFFh", ""},
        RangeCase{"end_one_word_past_the_rom", OP_VERIFY, "Program=0-1000h",
                  "Specified range is invalid ! (it must between 0h ~ FFFh)"},
        RangeCase{"start_past_the_rom", OP_VERIFY, "Program=1000h-1000h",
                  "Specified range is invalid ! (it must between 0h ~ FFFh)"},
        RangeCase{"start_after_end", OP_VERIFY, "Program=200h-100h",
                  "Specified range is invalid ! (it must between 0h ~ FFFh)"},
        RangeCase{"partial_data", OP_PROGRAM, "Data=0-1Fh", "Data ROM doesn't support partial programming !"},
        RangeCase{"whole_data", OP_PROGRAM, "Data", ""},
        RangeCase{"partial_option", OP_PROGRAM, "Option=0-3",
                  "Option ROM doesn't support partial programming !"},
        RangeCase{"option_lock", OP_LOCK, "Option", "Option ROM can't be locked !"},
        RangeCase{"missing_voice", OP_PROGRAM, "Voice",
                  "The MCU type in writer has no Voice ROM ! (MCU:QZ20M8)"},
        RangeCase{"unknown_kind", OP_PROGRAM, "Flash",
                  "Error ROM type \"Flash\" ! (Program, Option, Data or Voice)"},
        RangeCase{"half_a_range", OP_PROGRAM, "Program=100h",
                  "Invalid range definition \"100h\" of Program ! (StartAddress-EndAddress)"},
        // The forms a number may take, and what a typed range that holds no number says.
        RangeCase{"decimal_and_both_marks", OP_VERIFY, "Program=256-0x2FF", ""},
        RangeCase{"upper_case_marks", OP_VERIFY, "Program=100H-2FFH", ""},
        RangeCase{"start_no_number", OP_ERASE, "Program=zz-2FFh",
                  "The start address \"zz\" of Program is not a number !"},
        RangeCase{"end_no_number", OP_PROGRAM, "Program=0-q",
                  "The end address \"q\" of Program is not a number !"},
        RangeCase{"negative_start", OP_PROGRAM, "Program=-4-2FFh",
                  "Invalid range definition \"-4-2FFh\" of Program ! (StartAddress-EndAddress)"},
        RangeCase{"hex_without_its_mark", OP_VERIFY, "Program=0-FFFFFFFF",
                  "The end address \"FFFFFFFF\" of Program is not a number ! (hexadecimal: FFFFFFFFh)"},
        RangeCase{"printf_field", OP_VERIFY, "Program=%n-2FFh",
                  "The start address \"%n\" of Program is not a number !"},
        RangeCase{"trailing_text", OP_VERIFY, "Program=0-2FFhx",
                  "The end address \"2FFhx\" of Program is not a number !"},
        RangeCase{"a_second_range", OP_VERIFY, "Program=0-2FFh-3FFh",
                  "The end address \"2FFh-3FFh\" of Program is not a number !"},
        RangeCase{"empty", OP_VERIFY,
                  "Program=", "Invalid range definition \"\" of Program ! (StartAddress-EndAddress)"},
        RangeCase{"too_large_is_out_of_range", OP_VERIFY, "Program=0-100000000h",
                  "Specified range is invalid ! (it must between 0h ~ FFFh)"},
        RangeCase{"kind_word_any_case", OP_BLANK, "pRoGrAm,OPTION", ""}));

// Without an IC both the operation check and the range parser ask for a file first.
TEST(Range, NoIcAsksForADownload) {
    _CMD_RANGE range;
    EXPECT_EQ(CheckOp(OP_PROGRAM, nullptr), "Please download file firstly!");
    EXPECT_EQ(ParseROMRange("", nullptr, range), "Please download file firstly!");
}

// An OTP IC cannot erase unless bHasMXICFlash is set.
TEST(Range, OtpIcWithoutExternalFlashCannotErase) {
    IcDouble d("OTP", BODY_TYPE_OTP, 0x1000, 0x20, 0, 0);
    EXPECT_EQ(CheckOp(OP_ERASE, &d.ic), "This MCU can't support Erase !");
    d.ic.bHasMXICFlash = 1;
    EXPECT_EQ(CheckOp(OP_ERASE, &d.ic), "");
}

TEST(Range, WideningForAnEraseCoversEachAddedKindWhole) {
    IcDouble d("VOICE", BODY_TYPE_MTP, 0x1000, 0x20, 0x100, 0x40000);
    d.ic.bHasMXICFlash = 1;
    _CMD_RANGE range;
    ASSERT_EQ(ParseROMRange("Program=100h-1FFh", &d.ic, range), "");
    // Widening for an erase adds every other kind present, whole: data end 0xFF is 0x100 words
    // minus one, voice end 0x3FFFF is 0x40000 minus one.
    ConvertAllRangeTable(OP_ERASE, d.ic, range);
    // The explicit kind keeps its range; the added ones cover themselves.
    EXPECT_EQ(range.stRomRange[KIND_PROGRAM].dwStart, 0x100u);
    EXPECT_EQ(range.stRomRange[KIND_PROGRAM].dwEnd, 0x1FFu);
    EXPECT_EQ(range.stRomRange[KIND_DATA].dwEnd, 0xFFu);
    EXPECT_EQ(range.stRomRange[KIND_VOICE].dwEnd, 0x3FFFFu);
    EXPECT_TRUE(range.stRomRange[KIND_OPTION].bHasSet);
}

// ---- the lock map -------------------------------------------------------------------------

TEST(LockMap, RangeMustMatchTheLockablePages) {
    IcDouble d = Mtp(); // entries: pages 0-1, 2-5, 6-7
    std::array<BYTE, 64> map{};
    _CMD_RANGE range;
    ASSERT_EQ(ParseROMRange("Program=0h-3FFh", &d.ic, range), "");
    EXPECT_EQ(MakeLockMap(range, d.ic, map), "Valid partial lock range for specified range is 0h-5FFh");
    ASSERT_EQ(ParseROMRange("Program=0h-5FFh,Data", &d.ic, range), "");
    ASSERT_EQ(MakeLockMap(range, d.ic, map), "");
    EXPECT_EQ(map[0], (1 << 3) | (1 << 4));
    EXPECT_EQ(map[2], 0x02); // whole data: word 1
}

// Entries whose word lies past the map, or whose bit is no byte bit, are skipped and
// never written past the map; a range left with no lock bit at all would lock
// nothing, so it is refused rather than sent.
TEST(LockMap, EntriesOutsideTheMapAreSkipped) {
    IcDouble d = Mtp();
    // Word 40 lies at byte 80 of the 64-byte map and bit 9 is past a byte; data lock word 200 is
    // outside too, so no bit can be set.
    d.SetLocks({{40, 3, 0, 1}, {0, 9, 2, 3}});
    d.ic.nLockDatAddr = 200;
    std::array<BYTE, 64> map{};
    _CMD_RANGE range;
    ASSERT_EQ(ParseROMRange("Program=0h-3FFh,Data", &d.ic, range), "");
    EXPECT_EQ(MakeLockMap(range, d.ic, map),
              "The specified range has no lock bit on this MCU, nothing would be locked !");
    // Nothing was written, so all 64 bytes are still zero.
    EXPECT_EQ(std::count(map.begin(), map.end(), 0), 64);
}

// An IC without a partial-lock table has no lockable part of its code: any Program
// range is refused, even the one whose lockable start and end (0, 0) it matches.
TEST(LockMap, NoPartialLockTableRefusesAProgramRange) {
    IcDouble d = Mtp();
    d.ic.pPartialLockAry = nullptr;
    std::array<BYTE, 64> map{};
    _CMD_RANGE range;
    // A single page, a larger range and one with Data added all get the same refusal.
    for (const char* value : {"Program=0h-0h", "Program=0h-FFh", "Program=100h-1FFh,Data"}) {
        ASSERT_EQ(ParseROMRange(value, &d.ic, range), "") << value;
        EXPECT_EQ(MakeLockMap(range, d.ic, map),
                  "This MCU can't support partial lock (it has no partial lock table) !")
            << value;
    }
    d.SetLocks({}); // a table with no entries is no table either
    ASSERT_EQ(ParseROMRange("Program=0h-0h", &d.ic, range), "");
    EXPECT_NE(MakeLockMap(range, d.ic, map), "");
    ASSERT_EQ(ParseROMRange("Program", &d.ic, range), ""); // the whole code still locks
    EXPECT_EQ(MakeLockMap(range, d.ic, map), "");
    // A whole Program range uses nLockProAddr and nLockProMask, word 0 bit 0x01, with no table
    // needed.
    EXPECT_EQ(map[0], 0x01);
}

// ---- erase pages ----------------------------------------------------------------------------

// The writer erases whole pages of 256 elements: an area smaller than a page, or a
// range that reaches its area's end, rounds up to the page that holds its end;
// any other range must lie on pages. Never a count of 0 pages.
TEST(ErasePages, WholePagesOrTheAreaEnd) {
    const struct {
        DWORD start, end, size;
        DWORD first, count; // count 0: refused
    } rows[] = {
        {0, 0x1F, 0x20, 0, 1},        // an option area of 32 words
        {0, 0xFF, 0x100, 0, 1},       // exactly one page
        {0, 0xFFF, 0x1000, 0, 16},    // a whole code area
        {0x100, 0x2FF, 0x1000, 1, 2}, // pages 1 and 2
        {0, 0x17F, 0x180, 0, 2},      // to the end of an area of one and a half pages
        {0x100, 0x17F, 0x1000, 0, 0}, // ends inside a page within the area
        {0x80, 0xFF, 0x1000, 0, 0},   // starts inside a page
        {0x80, 0x9F, 0xA0, 0, 0},     // starts inside a page, even at the area's end
    };
    for (const auto& r : rows) {
        // Only start and end vary between rows; the first two fields stay 1 and 0.
        const _CMD_ROM_RANGE kind{1, 0, r.start, r.end};
        ErasePages pages;
        const std::string text = ErasePagesOf(kind, r.size, pages);
        // A refusal is recognised by its text naming whole pages; first and count are checked only
        // on acceptance.
        if (r.count == 0) {
            EXPECT_NE(text.find("whole pages"), std::string::npos) << std::hex << r.start << "-" << r.end;
            continue;
        }
        EXPECT_EQ(text, "") << std::hex << r.start << "-" << r.end;
        EXPECT_EQ(pages.first, r.first) << std::hex << r.start << "-" << r.end;
        EXPECT_EQ(pages.count, r.count) << std::hex << r.start << "-" << r.end;
    }
}

// The page rule is part of an erase's range check, for every IC that erases: a
// range the writer cannot erase in pages is refused before anything runs.
TEST(ErasePages, AnEraseRangeCheckRefusesPartPages) {
    IcDouble d("MTPX", BODY_TYPE_MTP, 0x1000, 0x20, 0x100, 0);
    _CMD_RANGE range;
    ASSERT_EQ(ParseROMRange("Program=100h-17Fh", &d.ic, range), "");
    // 100h-17Fh passes for programming, lying on 4-word units, but for an erase it ends inside
    // page 1 of a 1000h-word area.
    EXPECT_EQ(AdvancedCheckRange(OP_PROGRAM, &d.ic, range), "");
    EXPECT_NE(AdvancedCheckRange(OP_ERASE, &d.ic, range).find("whole pages"), std::string::npos);
    // The 20h-word option area rounds up to one page and the 100h-word data area fills one, so
    // taken whole they pass.
    ASSERT_EQ(ParseROMRange("Program=100h-1FFh,Option,Data", &d.ic, range), "");
    EXPECT_EQ(AdvancedCheckRange(OP_ERASE, &d.ic, range), "");
}

// ---- merging blank check, program and verify -------------------------------------------------

TEST(Merge, TwoExplicitRangesAreARedefinition) {
    IcDouble d = Mtp();
    std::array<_CMD_RANGE, OP_COUNT> ranges{};
    ASSERT_EQ(ParseROMRange("Program=100h-1FFh", &d.ic, ranges[OP_BLANK]), "");
    ASSERT_EQ(ParseROMRange("Program=200h-2FFh", &d.ic, ranges[OP_PROGRAM]), "");
    _CMD_RANGE merged;
    // Blank check and program each carry an explicit range, so no single range can be merged from
    // them.
    EXPECT_EQ(GetBlankProgramVerifyRange(ranges, merged),
              "The range of blank/program/verify is redefinition !");
}

TEST(Merge, SetWriterRecordTakesTheOneExplicitRange) {
    IcDouble d = Mtp();
    std::array<_CMD_RANGE, OP_COUNT> ranges{};
    ASSERT_EQ(ParseROMRange("", &d.ic, ranges[OP_BLANK]), "");
    ASSERT_EQ(ParseROMRange("Program=100h-2FFh", &d.ic, ranges[OP_VERIFY]), "");
    _LAST_OPERATION set;
    set.bCheckSpecialData = 1;
    // Blank check's range is whole while verify's is explicit, so the explicit one is used;
    // bCheckSpecialData keeps the value set above, and erase stays unselected.
    ASSERT_EQ(ConvertRomRangeToSmartProgram(ranges, d.ic, set), "");
    EXPECT_EQ(set.bCheckSpecialData, 1);
    EXPECT_EQ(set.BlankCheck.bSel, 1);
    EXPECT_EQ(set.Verify.bSel, 1);
    EXPECT_EQ(set.Program.iCod, 1);
    // The bytes read as 1, then start 100h and end 2FFh as three bytes each, low byte first.
    EXPECT_EQ(set.Program.pbyProgram, (std::vector<BYTE>{1, 0x00, 0x01, 0x00, 0xFF, 0x02, 0x00}));
    EXPECT_EQ(set.Erase.bSel, 0);
}

// ---- write IC ------------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    const char* value;
    std::string text;
    DWORD address = 0;
    DWORD length = 0;
    std::vector<BYTE> head{};
};
class WriteIcTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteIcTest, ParsesTheValue) {
    const WriteCase& c = GetParam();
    IcDouble d = Mtp();
    WriteIcRequest request;
    ASSERT_EQ(ParseWriteIC(c.value, &d.ic, request), c.text);
    if (!c.text.empty()) {
        return;
    }
    EXPECT_EQ(request.address, c.address);
    EXPECT_EQ(request.length, c.length);
    ASSERT_GE(request.block.size(), 64u);
    // Past the value's bytes, the rest of the block must be zero.
    EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), request.block.begin()));
    EXPECT_TRUE(std::all_of(request.block.begin() + static_cast<std::ptrdiff_t>(c.head.size()),
                            request.block.end(), [](BYTE b) { return b == 0; }));
}

// The value is one hex number stored low byte first: 0123456789ABCDEFh gives EF CD AB 89 67 45 23
// 01, 8 bytes for 4 program words. Data counts single bytes, so 024959h gives 3 bytes. Both kinds
// need an address that is a multiple of 4, and 264 is read as decimal, 108h.
INSTANTIATE_TEST_SUITE_P(
    Rows, WriteIcTest,
    ::testing::Values(
        // The writer takes Program ROM four words at a time: a shorter value would
        // have it write words the user never named.
        WriteCase{"program_short_of_the_unit", "Program=100h:01234567h",
                  "The value for Program ROM must be a multiple of 4 words (16 hex digits) !"},
        WriteCase{"program_five_words", "Program=100h:0102030405060708090Ah",
                  "The value for Program ROM must be a multiple of 4 words (16 hex digits) !"},
        WriteCase{"program_one_unit",
                  "Program=100h:0123456789ABCDEFh",
                  "",
                  0x100,
                  8,
                  {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}},
        // An odd count of digits is a number like any other: its first digit alone is the last byte.
        WriteCase{"program_odd_digit_count",
                  "Program=100h:123456789ABCDEFh",
                  "",
                  0x100,
                  8,
                  {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}},
        WriteCase{"program_value_with_0x",
                  "Program=0x100:0x0123456789ABCDEF",
                  "",
                  0x100,
                  8,
                  {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}},
        WriteCase{"decimal_address",
                  "Program=264:0123456789ABCDEFh",
                  "",
                  0x108,
                  8,
                  {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}},
        WriteCase{"address_no_number", "Program=zz:0123456789ABCDEFh",
                  "The address \"zz\" of Program is not a number !"},
        WriteCase{"address_hex_without_its_mark", "Program=FFFFFFFF:1111111111111111h",
                  "The address \"FFFFFFFF\" of Program is not a number ! (hexadecimal: FFFFFFFFh)"},
        WriteCase{"address_negative", "Program=-4:4444444444444444h",
                  "The address \"-4\" of Program is not a number !"},
        WriteCase{"data_address_no_number", "Data=q:77h", "The address \"q\" of Data is not a number !"},
        WriteCase{"address_empty", "Program=:0123456789ABCDEFh", "The address of Program is missing !"},
        WriteCase{"address_printf_field", "Program=%n:0123456789ABCDEFh",
                  "The address \"%n\" of Program is not a number !"},
        WriteCase{"value_no_number", "Program=5H:zz",
                  "The value \"zz\" of Program must be hexadecimal: hex digits and an \"h\" after them !"},
        WriteCase{
            "value_with_trailing_text", "Program=100h:0123456789ABCDEFh junk",
            "The value \"0123456789ABCDEFh junk\" of Program must be hexadecimal: hex digits and an \"h\" "
            "after them !"},
        WriteCase{"value_with_an_inner_mark", "Data=4h:12h34h",
                  "The value \"12h34h\" of Data must be hexadecimal: hex digits and an \"h\" after them !"},
        WriteCase{"value_with_both_marks", "Data=4h:0x1234h",
                  "The value \"0x1234h\" of Data must be hexadecimal: hex digits and an \"h\" after them !"},
        WriteCase{"value_only_a_mark", "Data=4h:h",
                  "The value \"h\" of Data must be hexadecimal: hex digits and an \"h\" after them !"},
        WriteCase{"program_last_unit",
                  "Program=FFCh:0123456789ABCDEFh",
                  "",
                  0xFFC,
                  8,
                  {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}},
        WriteCase{"data_bytes", "data=02h:024959h", "The start address must be the multiple of 4 !"},
        WriteCase{"data_bytes_aligned", "Data=04h:024959h", "", 4, 3, {0x59, 0x49, 0x02}},
        WriteCase{"data_odd_digit_count", "Data=04h:24959h", "", 4, 3, {0x59, 0x49, 0x02}},
        WriteCase{"unaligned", "Program=102h:01h", "The start address must be the multiple of 4 !"},
        WriteCase{"no_h", "Program=100h:0123",
                  "The value \"0123\" of Program must be hexadecimal: hex digits and an \"h\" after them !"},
        WriteCase{"not_hex", "Program=100h:01G3h",
                  "The value \"01G3h\" of Program must be hexadecimal: hex digits and an \"h\" after them !"},
        WriteCase{
            "blank_inside", "Program=100h:01 23h",
            "The value \"01 23h\" of Program must be hexadecimal: hex digits and an \"h\" after them !"},
        WriteCase{"too_long",
                  "Program=100h:"
                  "00000000000000000000000000000000000000000000000000000000000000001h",
                  "The specified value must be less than 16-words length !"},
        WriteCase{"no_value",
                  "Program=100h:", "The value of Program is missing ! (Program=StartAddress:Valueh)"},
        WriteCase{"past_the_rom", "Program=1000h:01h",
                  "The specified range is invalid (it must between 0h ~ FFFh)"},
        WriteCase{"address_past_32_bits", "Data=100000000h:77h",
                  "The specified range is invalid (it must between 0h ~ FFh)"},
        WriteCase{"decimal_address_past_32_bits", "Program=4294967300:0123456789ABCDEFh",
                  "The specified range is invalid (it must between 0h ~ FFFh)"},
        WriteCase{"crosses_the_end", "Program=FFCh:0102030405060708090Ah",
                  "The specified data is out of ROM range"},
        WriteCase{"other_kind", "Option=0h:01h",
                  "Error ROM type \"Option\" or specified ROM type is not supported ! (Program or Data)"}));

// ---- the checksum report line --------------------------------------------------------------

TEST(ChecksumReport, LinesByBlock) {
    // An all-zero block reports type 0 with zero sums, while an all-0xFF block reports that it has
    // no checksum.
    std::vector<BYTE> zero(64, 0);
    EXPECT_EQ(ChecksumReportLine(zero, false), "Type=0;Checksum=0000H;VerifyCode=0000H\r\n");
    std::vector<BYTE> ones(64, 0xFF);
    EXPECT_EQ(ChecksumReportLine(ones, false), "no checksum");
    std::vector<BYTE> type2x(64, 0);
    type2x[2] = 0x34;
    // The low bytes of words 1 and 2 give checksum 1234H and the low byte of word 3 gives type 2;
    // this row, with the second argument true, reports VerifyCode=N/A.
    type2x[4] = 0x12;
    type2x[6] = 0x02;
    EXPECT_EQ(ChecksumReportLine(type2x, true), "Type=2;Checksum=1234H;VerifyCode=N/A\r\n");
    // Identification "ABC" in bits 8-13 of words 26-29 (24 bits, six at a time).
    std::vector<BYTE> ident(64, 0);
    const unsigned code = ('A' << 16) | ('B' << 8) | 'C';
    for (int i = 0; i < 4; ++i) {
        // Six bits per word, highest first: i = 0 takes bits 23-18 of the code and i = 3 bits 5-0,
        // each placed in the high byte of its word.
        ident[2 * (26 + i) + 1] = static_cast<BYTE>((code >> (18 - 6 * i)) & 0x3F);
    }
    EXPECT_EQ(ChecksumReportLine(ident, false), "Type=0;Checksum=0000H;VerifyCode=0000H;Identify=ABC\r\n");
}

TEST(FileList, QuotedPiecesKeepBlanks) {
    // Pieces split on blanks outside quotes; the quotes are dropped, and a line of blanks gives no
    // pieces.
    EXPECT_EQ(SplitFileList("/a.mtp /b.mtp"), (std::vector<std::string>{"/a.mtp", "/b.mtp"}));
    EXPECT_EQ(SplitFileList("\"/my dir/a.mtp\""), (std::vector<std::string>{"/my dir/a.mtp"}));
    EXPECT_TRUE(SplitFileList("  ").empty());
}

} // namespace
