// Edits, queries and ROM-ranged records on a parsed IC, and the store's behaviour
// around failures.
#include "LathomTestUtil.h"

#include "lathom/Errors.h"

#include <algorithm>
#include <cstring>

namespace lathom::test {
namespace {

using namespace layout;

// Every test here starts with QZCLEAN selected from the fixture driver. InitialAreaInfo answers 1
// on success.
class Converter : public ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    }
};

TEST_F(Converter, ModifyInfoCases) {
    struct Case {
        const char* text;
        int area;
        int result;
    };
    // Each text is applied in turn: DDF fields are accepted with area 1 and RC fields and settings
    // with area 0. Keys match in any case, spaces around '=' are allowed, and "hasrc" names a
    // setting separate from HASRCDATA. MatchLen is refused, and it is also absent from the
    // GetParamInfo listing.
    const Case cases[] = {
        {"Version=0x12", 1, 1},    {"MatchLen=3", 1, 0},
        {"Length=1", 0, 0},        {"CalibrationFlag=0x1FF", 0, 1},
        {"HASRCDATA=1", 0, 1},     {"hasrc = 1", 0, 1},
        {"NoSuch=1", 1, 0},        {"Version=1", 0, 0},
        {"DataType1=0x90", 1, 1},  {"IRCTimer=5", 0, 0},
        {"RCOUNTDIVIDER=7", 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app.ModifyInfo(c.text, c.area), c.result) << c.text;
    EXPECT_EQ(Field("Version"), 0x12u);
    EXPECT_EQ(Field("DataType1"), 0x90u);
    // CalibrationFlag was given 0x1FF but holds one byte, so 0xFF is stored.
    EXPECT_EQ(app.Area().GetRcValue(*CAreaInfo::RcIndex("CalibrationFlag"), 0), 0xFFu);
    EXPECT_EQ(app.Area().GetSetting(kSetHasRcData, 0), 1u);
    EXPECT_EQ(app.Area().GetSetting(kSetHasRc, 0), 1u);

    Areas areas;
    GetAreas(app, areas);
    ASSERT_EQ(areas.result, 1);
    // Version sits at DDF offset 14, the same offset the area store tests find.
    EXPECT_EQ(areas.ddf[14], 0x12); // Version at offset 14
}

TEST_F(Converter, DeviceNameTakesTextInAnySpelling) {
    ASSERT_EQ(app.ModifyInfo("DeviceName=ABCDEFGHIJKLMNOP", 1), 1);
    char name[13] = {};
    app.Area().GetDdfData("DeviceName", name, 12, 0);
    // DeviceName is 12 bytes wide, so the 16 letters are cut to ABCDEFGHIJKL.
    EXPECT_STREQ(name, "ABCDEFGHIJKL");
    // A lower-case key from a console command stores the text too, not the number 0.
    ASSERT_EQ(app.ModifyInfo("devicename=ABC", 1), 1);
    std::memset(name, 0, sizeof name);
    app.Area().GetDdfData("DeviceName", name, 12, 0);
    // A shorter text zero-fills the rest of the field, so "ABC" reads back terminated.
    EXPECT_STREQ(name, "ABC");
}

TEST_F(Converter, GetParamInfoEnumeratesInTableOrder) {
    char name[32];
    ULONG value = 0;
    int index = 0;
    std::vector<std::string> names;
    // `index` is the cursor: each call answers one table entry and moves it on, and a 0 answer
    // ends the listing.
    while (app.GetParamInfo(name, sizeof name, &value, &index, 1))
        names.push_back(name);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "DeviceName");
    EXPECT_EQ(names[1], "Version");
    EXPECT_EQ(names[2], "PID");
    EXPECT_EQ(names[3], "DataSize");
    EXPECT_EQ(names.back(), "BodyPropertyFlag2");
    EXPECT_EQ(std::count(names.begin(), names.end(), "MatchLen"), 0);

    // Index 2 yields PID, the third entry, and the cursor moves on to 3.
    index = 2; // after Version comes PID
    ASSERT_EQ(app.GetParamInfo(name, sizeof name, &value, &index, 1), 1);
    EXPECT_STREQ(name, "PID");
    EXPECT_EQ(value, 0x21u);
    EXPECT_EQ(index, 3);
    index = 0;
    // "DeviceName" needs 11 bytes with its terminator, so a 5-byte buffer is refused.
    EXPECT_EQ(app.GetParamInfo(name, 5, &value, &index, 1), 0); // "DeviceName" does not fit

    // Mode 0: a named setting whose code the caller gives.
    ASSERT_EQ(app.ModifyInfo("RCOUNTDIVIDER=7", 0), 1);
    std::strcpy(name, "RCountDivider");
    value = 22;
    // In mode 0 the caller passes the setting's name and its code in `value`. Code 22 matches
    // RCountDivider and the value is replaced by the stored 7. Code 21 does not match and is
    // refused.
    ASSERT_EQ(app.GetParamInfo(name, sizeof name, &value, &index, 0), 1);
    EXPECT_EQ(value, 7u);
    value = 21;
    EXPECT_EQ(app.GetParamInfo(name, sizeof name, &value, &index, 0), 0); // code does not match
}

TEST_F(Converter, RomRangedRecords) {
    // QZCLEAN: DataType1 = 1, 0x800 bytes of code at flash 0x10000.
    ASSERT_EQ(app.ModifyInfo("DataSize1=0x2000", 1), 1);
    std::vector<BYTE> buf(704, 0);
    // A buffer whose range count is 0 becomes one 11-byte record covering the whole ROM, and the
    // rest of the buffer stays zero.
    ASSERT_EQ(app.MakeROMRangedFormat(1, 1, buf.data(), 704), 11u);
    const std::vector<BYTE> whole = {0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + 11), whole);
    EXPECT_TRUE(std::all_of(buf.begin() + 11, buf.end(), [](BYTE b) { return b == 0; }));

    // One range and back.
    std::fill(buf.begin(), buf.end(), 0);
    const BYTE range[] = {1, 0x00, 0x01, 0x00, 0xFF, 0x01, 0x00};
    std::copy(std::begin(range), std::end(range), buf.begin());
    // A 7-byte entry (count 1 plus one range) becomes one 11-byte record. Parsing that record
    // gives back the same 7 bytes and ROM type 1.
    ASSERT_EQ(app.MakeROMRangedFormat(1, 1, buf.data(), 704), 11u);
    const std::vector<BYTE> record = {0x01, 0x00, 0x02, 0x00, 0x00, 0x02, 0x01, 0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + 11), record);
    BYTE romType = 0;
    ASSERT_EQ(app.ParseROMRangedFormat(1, &romType, buf.data(), 704), 11u);
    EXPECT_EQ(romType, 1);
    EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + 7),
              std::vector<BYTE>(std::begin(range), std::end(range)));

    // Lengths, buffers and ranges that do not fit are refused without writing past them.
    struct Case {
        std::vector<BYTE> in;
        WORD bufLen;
        int enable;
    };
    const Case refused[] = {
        {{1, 0, 0, 0, 0x10, 0, 0}, 10, 1},    // one record needs 11 bytes
        {{0}, 5, 1},                          // not even room for the whole-image range
        {{3, 0, 0, 0, 1, 0, 0}, 12, 1},       // 3 ranges claimed, 12 bytes given
        {{1, 0x10, 0, 0, 0x0F, 0, 0}, 64, 1}, // end before start
        {{1, 0, 0, 0, 0x10, 0, 0}, 64, 0},    // not enabled
    };
    for (const Case& c : refused) {
        std::vector<BYTE> b = c.in;
        // Each buffer is padded with 0xEE up to the stated length. Wherever a range count is
        // given, the refused call must leave every byte as it was.
        b.resize(std::max<std::size_t>(b.size(), c.bufLen), 0xEE);
        const auto before = b;
        EXPECT_EQ(app.MakeROMRangedFormat(1, c.enable, b.data(), c.bufLen), 0u);
        if (c.in[0] != 0) {
            EXPECT_EQ(b, before);
        }
    }
    EXPECT_EQ(app.MakeROMRangedFormat(1, 1, nullptr, 64), 0u);
    std::vector<BYTE> two(21, 0x01);
    // Two records need 2 x 11 = 22 bytes, so 21 is too few.
    EXPECT_EQ(app.ParseROMRangedFormat(2, &romType, two.data(), 21), 0u); // 2 records need 22 bytes
    EXPECT_EQ(app.ParseROMRangedFormat(1, &romType, nullptr, 64), 0u);
}

TEST_F(Converter, RomTypesOfTheDataTypeBytes) {
    // QZCLEAN: 1 code, 2 data (0x43), 3 option (0x80).
    EXPECT_EQ(app.GetROMIndex(1), 1);
    EXPECT_EQ(app.GetROMIndex(3), 2);
    EXPECT_EQ(app.GetROMIndex(2), 3);
    EXPECT_EQ(app.GetROMIndex(4), 0);
    EXPECT_EQ(app.GetROMType(3), 2);
    EXPECT_EQ(app.GetROMType(0), 0);
    EXPECT_EQ(app.GetROMType(5), 0);
    // 0x90 is an option ROM for the look-up but a data ROM for the ranged records.
    ASSERT_EQ(app.ModifyInfo("DataType3=0x90", 1), 1);
    // The look-up still gives slot 3 for type 2 after 0x90. The ranged records instead classify
    // 0x90 as type 3, so no slot is type 2 for them and the request below is refused.
    EXPECT_EQ(app.GetROMIndex(2), 3);
    EXPECT_EQ(RomTypeOf(0x90, true), 3);
    std::vector<BYTE> buf(64, 0);
    EXPECT_EQ(app.MakeROMRangedFormat(2, 1, buf.data(), 64), 0u); // no slot is ROM type 2 for ranges
    ASSERT_EQ(app.ModifyInfo("DataType2=0x41", 1), 1);
    // Changing slot 2 to 0x41 makes it answer type 4.
    EXPECT_EQ(app.GetROMIndex(4), 2);
}

TEST_F(Converter, NumericSettingsFromOutside) {
    // Setting 26 is refused and setting 23 is cut to a byte, while setting 16 accepts the full
    // 0x12345.
    EXPECT_EQ(app.ModifyINIValue(26, 1, 0), 0);
    EXPECT_EQ(app.ModifyINIValue(23, 0x1FF, 0), 1);
    EXPECT_EQ(app.Area().GetSetting(23, 0), 0xFFu);
    EXPECT_EQ(app.ModifyINIValue(16, 0x12345, 0), 1);
    EXPECT_EQ(app.ModifyINIValue(16, 1, 1), 0); // QZCLEAN has no second body
}

TEST_F(Converter, GetDdfRCDataSelectors) {
    ASSERT_EQ(app.ModifyInfo("CalibrationFlag=0x80", 0), 1);
    ASSERT_EQ(app.ModifyInfo("TrimRCVDD=0x0305", 0), 1);
    app.Area().SetSetting(kSetRefFrequency, 12000000, 0);

    std::uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // Selector 0 needs 4 bytes for the reference frequency. With 2 it answers 0 and writes
    // nothing.
    EXPECT_EQ(app.GetDdfRCData(0, out, 2), 0);
    EXPECT_EQ(out[0], 0xEE); // untouched
    ASSERT_EQ(app.GetDdfRCData(0, out, 4), 1);
    std::uint32_t ref;
    std::memcpy(&ref, out, 4);
    EXPECT_EQ(ref, 12000000u);
    // Selector 1 answers a single byte, here 1 with CalibrationFlag 0x80.
    ASSERT_EQ(app.GetDdfRCData(1, out, 1), 1);
    EXPECT_EQ(out[0], 1);
    // Selector 3 gives TrimRCVDD low byte first: 05 03.
    ASSERT_EQ(app.GetDdfRCData(3, out, 2), 1);
    EXPECT_EQ(out[0], 0x05);
    EXPECT_EQ(out[1], 0x03);
    // Selector 2 puts the trim bytes first and the option flash address's bits 16 to 23 at byte 2.
    // Selector 4 is unknown and refused.
    ASSERT_EQ(app.GetDdfRCData(2, out, 4), 1);
    EXPECT_EQ(out[0], 0x05); // trim voltage over the option flash address
    EXPECT_EQ(out[2], static_cast<std::uint8_t>(app.Area().GetSetting(kSetOptionFlash, 0) >> 16));
    EXPECT_EQ(app.GetDdfRCData(4, out, 4), 0);
}

TEST_F(Converter, CopyOfOneField) {
    std::uint8_t out[1000] = {};
    ASSERT_EQ(app.GetEEADDClk("EEADDClk", out), 1);
    EXPECT_EQ(out[0], 3);
    // GetEEADDClk copies one named field. An unknown name or a null destination answers 0.
    EXPECT_EQ(app.GetEEADDClk("NoSuchField", out), 0);
    EXPECT_EQ(app.GetEEADDClk("EEADDClk", nullptr), 0);
}

TEST_F(Converter, AreaSizesAndTheBufferLimit) {
    Areas areas;
    AreaCall call;
    // With showErrors set, the DDF dump is shown as message boxes, and the first box is the DDF
    // page.
    call.showErrors = 1;
    {
        BoxRecorder boxes;
        GetAreas(app, areas, call);
        ASSERT_EQ(areas.result, 1);
        EXPECT_FALSE(boxes.texts.empty()); // the dump
        EXPECT_EQ(boxes.texts.front().rfind("==== DDF ====\n\nDDSize(2):", 0), 0u);
    }
    // QZCLEAN builds no RC bytes, so the RC pointer stays null with length 0.
    EXPECT_EQ(areas.rc, nullptr);
    EXPECT_EQ(areas.rcLen, 0u);
    EXPECT_TRUE(CheckSumHolds(areas.Ddf()));

    // QZMAX: both chips with every variable field at its maximum, 2 x 1607 bytes.
    std::string text = Fixture("DriverMCU_fixture.ini");
    std::string table = "RomTable=0";
    for (int i = 1; i < 64; ++i)
        table += "," + std::to_string(i);
    // A second driver file adds QZMAX, whose 64-entry RomTable is expected to push both chips'
    // variable fields to their maximum.
    dir.AddDriver("DriverMCU_1_2.DRV", ReplaceLine(text, "RomTable=", table));
    ASSERT_EQ(app.InitialAreaInfo("QZMAX", 0, 0, 0, ""), 1);
    BoxRecorder boxes;
    Areas big;
    call.option.assign(64, 0);
    call.optionBytes = 128;
    GetAreas(app, big, call);
    EXPECT_EQ(app.Area().GetAreaSize(1, 0, 0), 1607u);
    EXPECT_EQ(app.Area().GetAreaSize(1, 0, 1), 1607u);
    // Worked limit: 2 x 1607 = 3214 bytes is past 1792. GetAreaData answers 0, hands out no DDF
    // and shows exactly one box naming the body.
    EXPECT_EQ(big.result, 0);
    EXPECT_EQ(big.ddf, nullptr);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Lathom_ERR_0014: Buffer is not enough(Body: QZMAX)");
}

TEST_F(Converter, FailedSelectionLeavesNothingToHandOut) {
    // BADLOCK fails to load, which leaves the store invalid. Every call below answers 0 until a
    // good selection replaces it.
    EXPECT_EQ(app.InitialAreaInfo("BADLOCK", 0, 0, 0, ""), 0);
    EXPECT_FALSE(app.StoreValid());
    Areas areas;
    GetAreas(app, areas);
    EXPECT_EQ(areas.result, 0);
    EXPECT_EQ(areas.ddf, nullptr);
    EXPECT_EQ(app.ModifyInfo("Version=1", 1), 0);
    EXPECT_EQ(app.ModifyINIValue(16, 1, 0), 0);
    char name[32];
    ULONG value = 0;
    int index = 0;
    EXPECT_EQ(app.GetParamInfo(name, sizeof name, &value, &index, 1), 0);
    // The next good selection works again.
    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    GetAreas(app, areas);
    EXPECT_EQ(areas.result, 1);
}

TEST_F(Converter, SecondBodyComesAndGoes) {
    ASSERT_EQ(app.InitialAreaInfo("QZDUAL", 0, 0, 0, ""), 1);
    Areas dual;
    GetAreas(app, dual);
    ASSERT_EQ(dual.result, 1);
    const std::uint32_t body = app.Area().GetAreaSize(1, 0, 0), second = app.Area().GetAreaSize(1, 0, 1);
    // The handed-out DDF is chip 0's area followed by chip 1's. Each part carries its own check
    // sum, tested on its own below.
    EXPECT_EQ(dual.ddfLen, body + second);
    EXPECT_EQ(Field("Version", 0), 0x12u); // EEData key 2 has a page buffer
    EXPECT_EQ(Field("Version", 1), 0x11u); // a store with two chips
    EXPECT_EQ(Field("PID", 1), 0x34u);
    auto bytes = dual.Ddf();
    EXPECT_TRUE(CheckSumHolds(std::span(bytes).first(body)));
    EXPECT_TRUE(CheckSumHolds(std::span(bytes).subspan(body)));

    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    Areas single;
    GetAreas(app, single);
    EXPECT_EQ(single.ddfLen, app.Area().GetAreaSize(1, 0, 0));
    // Selecting a single-body IC afterwards drops chip 1, and the DDF shrinks to one chip's size.
    EXPECT_FALSE(app.Area().HasChip(1));
}

TEST_F(Converter, TrimmingMessagesDoNotOutliveTheirIc) {
    // Trimming message state written before a selection is cleared by InitialAreaInfo. Every
    // getter then answers 0, the frequency is written as 0 and the trim type becomes 0.
    app.RcMessages().trimType = 4;
    app.RcMessages().mircCode = 1;
    app.RcMessages().hircCode = 1;
    app.RcMessages().mircFreq = 8.0f;
    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    BYTE kind = 9, type = 9;
    float freq = 1;
    int mhz = 1;
    EXPECT_EQ(app.GetMIRCMessage(&kind, &freq, &mhz), 0);
    EXPECT_EQ(freq, 0.0f);
    EXPECT_EQ(app.GetIRCMessage(&kind, &freq, &mhz), 0);
    EXPECT_EQ(app.GetTrimType(&type), 0);
    EXPECT_EQ(type, 0);

    // The MIRC code is reset at each finishing as the HIRC code is.
    app.RcMessages().mircCode = 1;
    // State set after the selection is reset again by GetAreaData, so the MIRC getter answers 0
    // even with null outputs.
    Areas areas;
    GetAreas(app, areas);
    EXPECT_EQ(app.GetMIRCMessage(nullptr, nullptr, nullptr), 0);
}

} // namespace
} // namespace lathom::test
