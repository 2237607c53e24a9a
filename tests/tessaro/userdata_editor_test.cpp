// The user-data editor's rules without a window: opening settings, the check-box
// interlocks, the Field and Pack lists of an IC, the OK check's collected faults
// and the record written on OK.
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/SpecialData.h"
#include "tessaro/settings/UserDataEditor.h"
#include "tessaro/settings/UserDataText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
using userdata::CSpecialDataModel;

// Starts from a zeroed body info and sets only the code, data and voice sizes, the PROM width and
// the body type, which defaults to MTP.
_stBODYINFO Ic(DWORD code, DWORD data, BYTE width, DWORD bodyType = BODY_TYPE_MTP, DWORD voice = 0) {
    _stBODYINFO ic{};
    ic.nBodyType = bodyType;
    ic.nSizeOfCode = code;
    ic.nSizeOfData = data;
    ic.nSizeOfVoice = voice;
    ic.byPROMWidth = width;
    return ic;
}

// Copies the record's serialized bytes so tests can index them. The byte sums in the tests come to
// 0 mod 256. For example, 1+0x11+8+0x33+3+0xB0 = 256.
Bytes Rec(const _SPECIAL_DATA& sp, std::size_t k) {
    const auto b = smart::RecordBytes(sp.spRecord[k]);
    return Bytes(b.begin(), b.end());
}

// Settings with one preload entry of `count` values of `width` bytes in slot k.
void AddPreload(_SPECIAL_DATA& sp, std::size_t k, std::size_t count, BYTE width) {
    // Sets the record's bit size to 8*width and its count bytes to count, then fills count*width
    // data bytes with i*7+1, giving 1, 8, 15, and so on. The type count is raised only as far as
    // slot k+1, so it never shrinks.
    _SP_RECORD& r = sp.spRecord[k];
    r.byRecType = 1;
    r.byDataType = 1;
    r.byDataSize = static_cast<BYTE>(8 * width);
    r.byPack = 0x33;
    r.byReserved[0] = static_cast<BYTE>(count);
    r.byReserved[1] = static_cast<BYTE>(count >> 8);
    sp.pbyDataBuf[k].resize(count * width);
    for (std::size_t i = 0; i < sp.pbyDataBuf[k].size(); ++i)
        sp.pbyDataBuf[k][i] = static_cast<BYTE>(i * 7 + 1);
    sp.wDataLens[k] = static_cast<WORD>(count * width);
    sp.byTypeCnt = static_cast<BYTE>(std::max<std::size_t>(sp.byTypeCnt, k + 1));
}

// Opening empty settings leaves entry 0 on Expression but with no text, and the OK check reports
// the missing seed. Choosing the source again fills N+1 with seed 1. The saved record then has
// type 4, bit size 8 at byte 5 and the seed 1 little-endian in bytes 8..11.
TEST(UserDataEditor, EmptySettingsNeedAnExpressionThenSaveACounter) {
    const auto ic = Ic(0x1000, 0x100, 16);
    CSpecialDataModel m({.ic = &ic});
    EXPECT_TRUE(m.ShowOperation(_SPECIAL_DATA{}).empty());
    EXPECT_EQ(m.Entry(0).source, userdata::kSourceExpression);
    EXPECT_EQ(m.Entry(0).expression, "");
    EXPECT_EQ(m.Entry(0).seed, "");
    EXPECT_EQ(m.CheckUserInput(), "\n[First]\n- No seed value or group number\n");

    m.ChooseSource(0, userdata::kSourceExpression);
    EXPECT_EQ(m.Entry(0).expression, "N+1");
    EXPECT_EQ(m.Entry(0).seed, "1");
    EXPECT_EQ(m.CheckUserInput(), "");
    _SPECIAL_DATA sp;
    std::string error;
    ASSERT_TRUE(m.SaveOperation(sp, error)) << error;
    EXPECT_EQ(sp.byTypeCnt, 1);
    EXPECT_EQ(sp.byRecHead, 0xC5);
    const Bytes rec = Rec(sp, 0);
    EXPECT_EQ(rec[0], 4);
    EXPECT_EQ(rec[5], 8);
    EXPECT_EQ(Bytes(rec.begin() + 8, rec.begin() + 12), (Bytes{1, 0, 0, 0}));
    unsigned sum = 0;
    for (BYTE b : rec)
        sum += b;
    EXPECT_EQ(sum & 0xFF, 0u);
}

// The last address a value may start at is the code size minus wBLSize, minus the value's span.
// With code 0x1000 and wBLSize 0x200 the limit is 0xDFF. Length 2 at 3FF is refused with pack 0
// but accepted with pack 2, which the case marks as one 16-bit word. An offset at the limit plus
// one gives the range line twice.
TEST(UserDataEditor, OffsetMustLeaveRoomForTheValue) {
    const struct {
        DWORD code;
        WORD bl;
        std::string length;
        int pack; // index into the pack list
        std::string offset;
        std::string fault; // "" accepted
    } cases[] = {
        {0x400, 0, "2", 2, "3FF", ""}, // one 16-bit word
        {0x400, 0, "2", 0, "3FF", "\n[First]\n- Value of \"Start Address\" must be between  0H ~ 3FFH\n"},
        {0x400, 0, "1", 0, "3FF", ""},
        {0x400, 0, "1", 0, "400",
         "\n[First]\n- Value of \"Start Address\" must be between  0H ~ 3FFH\n"
         "- Value of \"Start Address\" must be between  0H ~ 3FFH\n"},
        // An emptied Offset says so, rather than putting the value at address 0.
        {0x400, 0, "1", 0, "", "\n[First]\n- The field \"Offset\" holds \"\", which is not a number !\n"},
        {0x400, 0, "1", 0, "0", ""},
        {0x1000, 0x200, "1", 0, "DFF", ""},
        {0x1000, 0x200, "1", 0, "E00",
         "\n[First]\n- Value of \"Start Address\" must be between  0H ~ DFFH\n"
         "- Value of \"Start Address\" must be between  0H ~ DFFH\n"},
    };
    for (const auto& c : cases) {
        const auto ic = Ic(c.code, 0, 16);
        CSpecialDataModel m({.ic = &ic, .wBLSize = c.bl});
        m.ShowOperation(_SPECIAL_DATA{});
        m.ChooseSource(0, userdata::kSourceExpression);
        m.MutableEntry(0).length = c.length;
        m.MutableEntry(0).pack = c.pack;
        m.MutableEntry(0).offset = c.offset;
        EXPECT_EQ(m.CheckUserInput(), c.fault) << c.offset << " length " << c.length;
    }
}

// With partial programming on, the offset must lie inside 0x100..0x1FF, both ends included.
TEST(UserDataEditor, PartialProgrammingBoundsTheProgramOffset) {
    const auto ic = Ic(0x1000, 0, 8);
    CSpecialDataModel m({.ic = &ic, .bPartialEnabled = true, .dwPartialStart = 0x100, .dwPartialEnd = 0x1FF});
    m.ShowOperation(_SPECIAL_DATA{});
    m.ChooseSource(0, userdata::kSourceExpression);
    for (const auto& [offset, ok] : std::vector<std::pair<std::string, bool>>{
             {"FF", false}, {"100", true}, {"1FF", true}, {"200", false}}) {
        m.MutableEntry(0).offset = offset;
        EXPECT_EQ(m.CheckUserInput().empty(), ok) << offset;
    }
}

// Each length bounds the seed: length 1 allows up to 255, 2 up to 65535 and 4 up to 4294967295.
// Lengths 0, 5 and empty give the Length fault.
TEST(UserDataEditor, LengthAndStartValueAreChecked) {
    const struct {
        std::string length;
        std::string seed;
        std::string tail; // the fault text ends so; "" accepted
    } cases[] = {
        {"1", "255", ""},
        {"1", "256", "Value of \"N\" must be between 0 - 255\n"},
        {"2", "65536", "Value of \"N\" must be between 0 - 65535\n"},
        {"4", "4294967295", ""},
        {"4", "99999999999999999999", "Value of \"N\" must be between 0 - 4294967295\n"},
        {"0", "1", "- Value of \"Length\" must be between 1 ~ 4\n"},
        {"5", "1", "- Value of \"Length\" must be between 1 ~ 4\n"},
        {"", "1", "- Value of \"Length\" must be between 1 ~ 4\n"},
    };
    const auto ic = Ic(0x1000, 0, 8);
    for (const auto& c : cases) {
        CSpecialDataModel m({.ic = &ic});
        m.ShowOperation(_SPECIAL_DATA{});
        m.ChooseSource(0, userdata::kSourceExpression);
        m.MutableEntry(0).length = c.length;
        m.MutableEntry(0).seed = c.seed;
        const std::string faults = m.CheckUserInput();
        // Only the end of the fault text is compared, because earlier lines carry the heading and
        // any other faults.
        if (c.tail.empty()) {
            EXPECT_EQ(faults, "") << c.length << "/" << c.seed;
        } else {
            ASSERT_GE(faults.size(), c.tail.size()) << c.length << "/" << c.seed;
            EXPECT_EQ(faults.substr(faults.size() - c.tail.size()), c.tail) << c.length << "/" << c.seed;
            _SPECIAL_DATA sp;
            std::string error;
            // Lengths outside 1, 2 and 4 must also make the save fail.
            if (c.length != "1" && c.length != "2" && c.length != "4") {
                EXPECT_FALSE(m.SaveOperation(sp, error)); // never a record of span 0
            }
        }
    }
}

// Three preloads of 1500 four-byte values hold 18000 bytes. The fault appears under [All] and
// names its maximum at the end.
TEST(UserDataEditor, ThreeLargePreloadsOverflowTheBlock) {
    const auto ic = Ic(0x8000, 0, 8);
    _SPECIAL_DATA sp;
    for (std::size_t k = 0; k < 3; ++k)
        AddPreload(sp, k, 1500, 4);
    CSpecialDataModel m({.ic = &ic});
    m.ShowOperation(sp);
    const std::string faults = m.CheckUserInput();
    EXPECT_NE(faults.find("\n[All]\n- The total groups of preload and expression is overflow (Maximum:"),
              std::string::npos);
    EXPECT_TRUE(faults.ends_with("4079)")) << faults;
}

// Each step sets one row and then checks both check boxes. Row 0 only checks the state as opened.
TEST(UserDataEditor, SecondAndThirdInterlock) {
    const auto ic = Ic(0x1000, 0, 8);
    CSpecialDataModel m({.ic = &ic});
    m.ShowOperation(_SPECIAL_DATA{});
    struct Step {
        int entry;
        bool inUse;
        bool secondBox, thirdBox;
    };
    const Step steps[] = {
        {0, false, true, false}, // as opened
        {1, true, true, true},   // Second enables Third
        {2, true, false, true},  // Third disables Second
        {2, false, true, true},  // clearing Third enables Second again
        {1, false, true, false}, // clearing Second disables Third
    };
    for (const Step& s : steps) {
        if (s.entry > 0)
            m.SetInUse(s.entry, s.inUse);
        EXPECT_EQ(m.Enables(1).checkBox, s.secondBox) << s.entry << s.inUse;
        EXPECT_EQ(m.Enables(2).checkBox, s.thirdBox) << s.entry << s.inUse;
        if (s.entry > 0) {
            // Setting a row in use also enables its settings and sets its source to Expression,
            // and clearing it sets the source to None.
            EXPECT_EQ(m.Enables(s.entry).setting, s.inUse);
            EXPECT_EQ(m.Entry(s.entry).source, s.inUse ? userdata::kSourceExpression : userdata::kSourceNone);
        }
    }
}

// The record count is enabled except for the plain N+1 and N-1 counters. SetExpression clears the
// calculator's postfix.
TEST(UserDataEditor, SourceDetailsFollowTheSource) {
    const auto ic = Ic(0x1000, 0, 8);
    CSpecialDataModel m({.ic = &ic});
    m.ShowOperation(_SPECIAL_DATA{});
    m.ChooseSource(0, userdata::kSourcePreload);
    EXPECT_TRUE(m.Enables(0).preload);
    EXPECT_FALSE(m.Enables(0).expression);
    m.ChooseSource(0, userdata::kSourceExpression);
    EXPECT_TRUE(m.Enables(0).expression);
    EXPECT_FALSE(m.Enables(0).record); // "N+1" has no record count
    m.SetCalculatorResult(0, "N*2+1", "N,2,*,1,+");
    EXPECT_TRUE(m.Enables(0).record);
    m.SetExpression(0, "N-5");
    EXPECT_EQ(m.Entry(0).postfix, "");
    EXPECT_TRUE(m.Enables(0).record); // only the plain counters have no count
    m.SetExpression(0, "N-1");
    EXPECT_FALSE(m.Enables(0).record);
}

// The lists depend on the IC. A memory IC lists only Data. A code area adds Program, data adds
// EEData, and voice adds VROM to the sums. Program offers 4 packs at width 16 but 2 at width 14,
// and EEData always offers 2.
TEST(UserDataEditor, FieldAndPackListsFollowTheIc) {
    const struct {
        const char* what;
        _stBODYINFO ic;
        std::vector<std::string> fields;
        std::vector<std::string> sums;
        std::vector<std::size_t> packsPerField;
    } cases[] = {
        {"memory IC", Ic(0, 0x8000, 8, BODY_TYPE_MEMORY2), {"Data"}, {"DROM"}, {2}},
        {"16-bit MCU with data", Ic(0x1000, 0x100, 16), {"Program", "EEData"}, {"PROM"}, {4, 2}},
        {"14-bit MCU with data", Ic(0x1000, 0x100, 14), {"Program", "EEData"}, {"PROM"}, {2, 2}},
        {"voice OTP", Ic(0x1000, 0, 16, BODY_TYPE_OTP, 0x8000), {"Program"}, {"PROM", "VROM"}, {4}},
        {"data only", Ic(0, 0x100, 16), {"EEData"}, {}, {2}},
    };
    for (const auto& c : cases) {
        CSpecialDataModel m({.ic = &c.ic});
        std::vector<std::string> fields, sums;
        for (const auto& f : m.FieldItems())
            fields.push_back(f.text);
        for (const auto& s : m.SumAreaItems())
            sums.push_back(s.text);
        EXPECT_EQ(fields, c.fields) << c.what;
        EXPECT_EQ(sums, c.sums) << c.what;
        m.ShowOperation(_SPECIAL_DATA{});
        for (std::size_t f = 0; f < c.packsPerField.size(); ++f) {
            m.SetField(0, static_cast<int>(f));
            EXPECT_EQ(m.PackItems(0).size(), c.packsPerField[f]) << c.what << " field " << f;
        }
    }
}

// Data type 2 is matched to the EEData item whether that item is at index 0 (data only) or later
// (code and data).
TEST(UserDataEditor, StoredFieldIsFoundByItsArea) {
    // Without a code area the list starts with "EEData": the stored area, not its
    // position, picks the item.
    const auto dataOnly = Ic(0, 0x100, 16);
    _SPECIAL_DATA sp;
    sp.byTypeCnt = 1;
    sp.spRecord[0].byRecType = 4;
    sp.spRecord[0].byDataType = 2;
    sp.spRecord[0].byDataSize = 8;
    CSpecialDataModel m({.ic = &dataOnly});
    m.ShowOperation(sp);
    ASSERT_EQ(m.Entry(0).field, 0);
    EXPECT_EQ(m.FieldItems()[0].text, "EEData");

    const auto both = Ic(0x1000, 0x100, 16);
    CSpecialDataModel m2({.ic = &both});
    m2.ShowOperation(sp);
    EXPECT_EQ(m2.FieldItems()[static_cast<std::size_t>(m2.Entry(0).field)].text, "EEData");
    EXPECT_EQ(m2.PackItems(0).size(), 2u); // no word packs for EEData
}

// The checksum is zeroed after FinishSettings, yet the entry still loads and saves the same bytes.
// That means 10 data bytes for 5 two-byte values, with the count 5 at record byte 8. wAddr[0] is
// 32 here with one record and 48 with two in TwoEntriesGiveTwoRecordsAndDataOffsets.
TEST(UserDataEditor, StoredPreloadRoundTripsByteForByte) {
    const auto ic = Ic(0x1000, 0, 8);
    _SPECIAL_DATA sp;
    AddPreload(sp, 0, 5, 2);
    const char name[] = "/tmp/values.txt";
    std::copy(std::begin(name), std::end(name), sp.szPreload[0].begin());
    userdata::FinishSettings(sp);
    const Bytes before = sp.pbyDataBuf[0];
    sp.spRecord[0].byCheckSum = 0;
    CSpecialDataModel m({.ic = &ic});
    m.ShowOperation(sp);
    EXPECT_EQ(m.Entry(0).values.size(), 5u);
    EXPECT_EQ(m.Entry(0).length, "2");
    EXPECT_EQ(m.Entry(0).preloadName, name);
    ASSERT_EQ(m.CheckUserInput(), "");
    _SPECIAL_DATA saved;
    std::string error;
    ASSERT_TRUE(m.SaveOperation(saved, error));
    EXPECT_EQ(saved.pbyDataBuf[0], before);
    EXPECT_EQ(saved.wDataLens[0], 10);
    EXPECT_EQ(Rec(saved, 0)[8], 5); // number of values
    EXPECT_EQ(saved.wAddr[0], 32);
}

// Types 4..7 read back as N+1, N-1, N+step and N-step. Type 2 is shown as N+1 and gives one
// warning. Bytes 0x39 and 0x30 are the little-endian form of 12345. Translate wraps its text in
// angle brackets, which shows the warning and its title pass through it.
TEST(UserDataEditor, StoredCountersShowTheirExpression) {
    const struct {
        BYTE type;
        BYTE step;
        std::string expression;
        bool warns;
    } cases[] = {
        {4, 0, "N+1", false}, {5, 0, "N-1", false}, {6, 3, "N+3", false},
        {7, 9, "N-9", false}, {2, 0, "N+1", true},
    };
    const auto ic = Ic(0x1000, 0, 8);
    for (const auto& c : cases) {
        _SPECIAL_DATA sp;
        sp.byTypeCnt = 1;
        _SP_RECORD& r = sp.spRecord[0];
        r.byRecType = c.type;
        r.byDataType = 1;
        r.byDataSize = 16;
        // Types 4-7 keep the start value in bytes 8..11, type 2 in bytes 10..13.
        const std::size_t at = c.type == 2 ? 2 : 0;
        r.byReserved[at] = 0x39;
        r.byReserved[at + 1] = 0x30;
        r.byReserved[4] = c.step;
        CSpecialDataModel m({.ic = &ic, .Translate = [](const std::string& s) { return "<" + s + ">"; }});
        const auto warnings = m.ShowOperation(sp);
        EXPECT_EQ(m.Entry(0).expression, c.expression);
        EXPECT_EQ(m.Entry(0).seed, "12345");
        if (c.warns) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].first, "<Now only support \"N+1\" and \"N-1\" expression !>");
            EXPECT_EQ(warnings[0].second, "<Warning>");
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

// A failed save leaves the target untouched, so byTypeCnt stays 7. The plain N-7 then saves as
// type 7 with the step 7 at byte 12.
TEST(UserDataEditor, CalculatorTextIsNeverSavedAsACounter) {
    const auto ic = Ic(0x1000, 0, 8);
    CSpecialDataModel m({.ic = &ic});
    m.ShowOperation(_SPECIAL_DATA{});
    m.ChooseSource(0, userdata::kSourceExpression);
    m.SetCalculatorResult(0, "N*2+1", "N,2,*,1,+");
    EXPECT_NE(m.CheckUserInput().find("- Only the expressions N+k and N-k"), std::string::npos);
    _SPECIAL_DATA sp;
    sp.byTypeCnt = 7; // untouched on a refusal
    std::string error;
    EXPECT_FALSE(m.SaveOperation(sp, error));
    EXPECT_EQ(sp.byTypeCnt, 7);
    m.SetExpression(0, "N-7");
    ASSERT_TRUE(m.SaveOperation(sp, error));
    EXPECT_EQ(Rec(sp, 0)[0], 7);
    EXPECT_EQ(Rec(sp, 0)[12], 7);
}

// A preload name of 199 characters is accepted, and 200 is refused both by the check and by the
// save.
TEST(UserDataEditor, OverlongPreloadNameIsRefused) {
    const auto ic = Ic(0x1000, 0, 8);
    CSpecialDataModel m({.ic = &ic});
    m.ShowOperation(_SPECIAL_DATA{});
    m.ChooseSource(0, userdata::kSourcePreload);
    m.SetPreload(0, std::string(199, 'a'), {1, 2});
    EXPECT_EQ(m.CheckUserInput(), "");
    m.SetPreload(0, std::string(200, 'a'), {1, 2});
    EXPECT_NE(m.CheckUserInput().find("longer than 199"), std::string::npos);
    _SPECIAL_DATA sp;
    std::string error;
    EXPECT_FALSE(m.SaveOperation(sp, error));
}

// Slot 0 is the preload and slot 1 is a BCD-byte counter at EEData offset 10h. Each record's last
// byte brings its byte sum to 256. The data buffer holds only the preload's 3 bytes.
TEST(UserDataEditor, TwoEntriesGiveTwoRecordsAndDataOffsets) {
    const auto ic = Ic(0x1000, 0x100, 16);
    CSpecialDataModel m({.ic = &ic, .GetROMIndex = [](BYTE t) { return static_cast<BYTE>(t + 0x10); }});
    m.ShowOperation(_SPECIAL_DATA{});
    m.ChooseSource(0, userdata::kSourcePreload);
    m.SetPreload(0, "a.txt", {0x11, 0x22, 0x33});
    m.SetInUse(1, true);
    m.SetField(1, 1); // EEData
    m.MutableEntry(1).offset = "10";
    m.MutableEntry(1).checkEmpty = true;
    m.MutableEntry(1).pack = 1; // BCD - Byte
    ASSERT_EQ(m.CheckUserInput(), "");
    _SPECIAL_DATA sp;
    std::string error;
    ASSERT_TRUE(m.SaveOperation(sp, error));
    EXPECT_EQ(sp.byTypeCnt, 2);
    EXPECT_EQ(Rec(sp, 0), (Bytes{1, 0x11, 0, 0, 0, 8, 0, 0x33, 3, 0, 0, 0, 0, 0, 0, 0xB0}));
    EXPECT_EQ(Rec(sp, 1), (Bytes{4, 2, 0x10, 0, 0, 8, 1, 0xC3, 1, 0, 0, 0, 0, 0, 0, 0x1D}));
    EXPECT_EQ(sp.pbyDataBuf[0], (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(sp.wAddr[0], 48);
    EXPECT_EQ(sp.wSPLens, 48 + 3 + 2);
}

// The PROM sum range ends at the code size minus one (0xFFF) and the VROM range at the voice size
// minus one (0x7FFF). The end may equal the start but never lie below it. A saved sum is record
// type 3, with byte 8 depending on the area.
TEST(UserDataEditor, SumEntryIsCheckedAgainstItsArea) {
    const auto ic = Ic(0x1000, 0x100, 8, BODY_TYPE_OTP, 0x8000);
    const struct {
        int area; // 0 PROM, 1 VROM
        const char* start;
        const char* end;
        std::string fault;
    } cases[] = {
        {0, "0", "FFF", ""},
        {0, "0", "1000", "\n[First]\n- Value of \"Address of Sum\" must be between 0 ~ FFFH\n"},
        {1, "7FFF", "7FFF", ""},
        {1, "20", "10",
         "\n[First]\n- End address must be larger than or equal to the start address in \"Address of "
         "Sum\"\n"},
    };
    for (const auto& c : cases) {
        CSpecialDataModel m({.ic = &ic});
        m.ShowOperation(_SPECIAL_DATA{});
        m.ChooseSource(0, userdata::kSourceSum);
        m.MutableEntry(0).sumArea = c.area;
        m.MutableEntry(0).sumUnit = 1;
        m.MutableEntry(0).sumStart = c.start;
        m.MutableEntry(0).sumEnd = c.end;
        EXPECT_EQ(m.CheckUserInput(), c.fault) << c.start << "-" << c.end;
        if (c.fault.empty()) {
            _SPECIAL_DATA sp;
            std::string error;
            ASSERT_TRUE(m.SaveOperation(sp, error));
            const Bytes rec = Rec(sp, 0);
            EXPECT_EQ(rec[0], 3);
            EXPECT_EQ(rec[8], c.area == 0 ? 0xC1 : 0xC4);
        }
    }
}

// Each section prints bytes in unpadded hex, so the pack 0x33 shows as "33". The data section
// lists, for each slot, its length, its bytes (1 and 8 from i*7+1), the preload name and the infix
// text from the given list.
TEST(UserDataEditor, DebugTextListsHeaderRecordsAndData) {
    _SPECIAL_DATA sp;
    AddPreload(sp, 0, 2, 1);
    const char name[] = "v.txt";
    std::copy(std::begin(name), std::end(name), sp.szPreload[0].begin());
    sp.byRecHead = 0xC5;
    const std::string t = userdata::DebugText(sp, {"", "N+1", ""});
    EXPECT_TRUE(t.starts_with(" -Header- \nC5 1 0 0 ")) << t;
    EXPECT_NE(t.find("\n\n - Record -\n1 1 0 0 0 8 0 33 2 "), std::string::npos) << t;
    EXPECT_NE(t.find("\n\n - Data -\n1->lens: 2\nData to transfer 1 8 \nPreload file name: v.txt\n"
                     "Expression (infix): \n\n2->lens: 0\nData to transfer \nPreload file name: \n"
                     "Expression (infix): N+1\n\n"),
              std::string::npos)
        << t;
}

} // namespace
