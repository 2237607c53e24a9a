// Driver choice, description parsing, data types, the finaliser, lock maps,
// power-on lists, timing and the description check.
#include "LathomTestUtil.h"

#include "lathom/Errors.h"
#include "platform/profile.h"
#include "writer/protocol/WriterModels.h"

namespace lathom::test {
namespace {

using namespace layout;

// Each case builds its own folder holding only the listed names, and GetNewestDriver must pick the
// MCU driver with the highest numbers. The first number decides before the second: 7_0003 beats
// 6_9999. The prefix and extension match without regard to case, while a longer prefix such as
// DriverMCUX, another chip's prefix or a .TXT file is passed over. A lone 0_0 driver is expected
// to give no choice at all.
TEST(DriverChoice, NewestByBothNumbers) {
    struct Case {
        std::vector<std::string> files;
        std::string expected; // "" for none
    };
    const Case cases[] = {
        {{"DriverMCU_20230101_0009.DRV", "DriverMCU_20230101_0010.DRV"}, "DriverMCU_20230101_0010.DRV"},
        {{"DriverMCU_0_0.DRV"}, ""},
        {{"drivermcu_5_1.drv", "DriverMCUX_9_9.DRV"}, "drivermcu_5_1.drv"},
        {{"DriverMCU_7_0003.DRV", "DriverMCU_6_9999.DRV", "DriverOtherChip_9_9.DRV"}, "DriverMCU_7_0003.DRV"},
        {{"Other.DRV", "DriverMCU_3_1.TXT"}, ""},
    };
    for (const Case& c : cases) {
        // A fresh folder per case keeps files of an earlier case from taking part in the choice.
        ProgramDir dir;
        for (const auto& f : c.files)
            dir.AddFile(f, "CFG0");
        CLathomApp app;
        app.SetHostFolder(dir.Path());
        const auto chosen = app.GetNewestDriver(kDriverMcu);
        // An empty path is compared as the empty string, and the first file name labels a failing
        // case.
        EXPECT_EQ(chosen.empty() ? "" : chosen.filename().string(), c.expected) << c.files[0];
    }
}

// Fixture for selections that must fail with a message box. Init records the boxes and also checks
// that a failing selection leaves no temporary file behind.
class DriverErrors : public ::testing::Test {
protected:
    // The third argument of InitialAreaInfo is 1 here, which turns on boxes. Tests that pass 0
    // there expect silence except where noted. The return is 1 for a selected IC and 0 for a
    // refusal.
    int Init(const char* ic) {
        app.SetHostFolder(dir.Path());
        // The snapshot is taken before the call, so files made and not removed on any path,
        // failing ones included, show up as a difference.
        const auto before = TempFiles();
        // The recorder collects box texts only while it exists. It is made before the call, and
        // its texts are copied out before it goes out of scope.
        BoxRecorder rec;
        const int r = app.InitialAreaInfo(ic, 0, 1, 0, "");
        boxes = rec.texts;
        EXPECT_EQ(TempFiles(), before) << "a temporary file was left behind";
        return r;
    }
    ProgramDir dir;
    CLathomApp app;
    std::vector<std::string> boxes;
};

TEST_F(DriverErrors, NoDriverCorruptDriverUnknownIc) {
    // A driver numbered 0_0 counts as no driver, so the search reports ERR_0001 naming the
    // requested body.
    dir.AddFile("DriverMCU_0_0.DRV", "CFG0");
    EXPECT_EQ(Init("QZX"), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Lathom_ERR_0001: Find no Driver Files(Body: QZX)"});

    // A scrambled file with one byte changed decodes partly and fails its check.
    dir.AddDriver("DriverMCU_1_1.DRV", Fixture("DriverMCU_fixture.ini"));
    // The encoded driver is read back and one byte near its middle is flipped. It is then written
    // over the same name, so the loader meets a damaged file and reports ERR_0002 rather than
    // ERR_0001.
    std::string bytes = ReadText(dir.Path() / "DriverMCU_1_1.DRV");
    bytes[bytes.size() / 2] ^= 0x5A;
    dir.AddFile("DriverMCU_1_1.DRV", bytes);
    EXPECT_EQ(Init("QZCLEAN"), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Lathom_ERR_0002: Load Driver Files Fail(Body: QZCLEAN)"});

    // The intact driver is restored, but QZNONE is not listed in it. With no other-chip driver to
    // search either, the result is again ERR_0001.
    dir.AddDriver("DriverMCU_1_1.DRV", Fixture("DriverMCU_fixture.ini"));
    EXPECT_EQ(Init("QZNONE"), 0); // no other-chip driver either
    EXPECT_EQ(boxes, std::vector<std::string>{"Lathom_ERR_0001: Find no Driver Files(Body: QZNONE)"});
    // Once an other-chip driver exists but lists only a different body, the fault changes to
    // ERR_0004: drivers were found, but none supports the IC.
    dir.AddDriver("DriverOtherChip_1_1.DRV", "[OtherChip]\ncount=1\nbody1=QZOTHER,1\n");
    EXPECT_EQ(Init("QZNONE"), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Lathom_ERR_0004: This IC isn't support in INI(Body: QZNONE)"});
    // Without showErrors nothing reaches the sink.
    BoxRecorder quiet;
    // The same refusal with boxes off must still return 0.
    EXPECT_EQ(app.InitialAreaInfo("QZNONE", 0, 0, 0, ""), 0);
    EXPECT_TRUE(quiet.texts.empty());
}

// The body is listed only in the other-chip driver, and it is asked for in lower case, so
// selection must search that driver and match names without regard to case.
TEST_F(DriverErrors, IcFoundInTheOtherChipDriver) {
    dir.AddDriver("DriverMCU_1_1.DRV", Fixture("DriverMCU_clean.ini"));
    // A copy of the clean fixture with its section header renamed serves as the other-chip driver.
    std::string other = ReplaceLine(Fixture("DriverMCU_clean.ini"), "[Body]", "[OtherChip]");
    // The 13 characters replaced are exactly "body1=QZCLEAN", so only the body name changes and
    // the rest of the line stays.
    other.replace(other.find("body1=QZCLEAN"), 13, "body1=QZOTHER");
    dir.AddDriver("DriverOtherChip_2_1.DRV", other);
    // On failure the first box text is streamed, to show why selection refused.
    EXPECT_EQ(Init("qzother"), 1) << (boxes.empty() ? "" : boxes[0]);
}

// Each faulty body is reported either at selection, where InitialAreaInfo returns 0, or only at
// GetAreaData, where selection succeeds and the hand-out fails. Every text ends with "(Body: IC)",
// and for PASTLOCK with the page detail after it.
TEST_F(DriverErrors, EveryDescriptionFaultHasItsText) {
    dir.AddDriver("DriverMCU_1_1.DRV", Fixture("DriverMCU_fixture.ini"));
    struct Case {
        const char* ic;
        bool atSelection; // else at GetAreaData
        const char* text;
        const char* place = ""; // what the text names after the body
    };
    const Case cases[] = {
        {"BADTYPE", true, "Lathom_ERR_0015: Not supported MCU type"},
        {"BADPROG", true, "Lathom_ERR_0007: Part of Programming in INI is incorrect"},
        {"BADLOCK", true, "Lathom_ERR_0005: Part of Partial Lock in INI is incorrect"},
        {"HUGELOCK", true, "Lathom_ERR_0005: Part of Partial Lock in INI is incorrect"},
        {"PASTLOCK", true, "Lathom_ERR_0005: Part of Partial Lock in INI is incorrect",
         ": page 4 lies past the code memory (pages of 256 words: 0 ~ 3)"},
        {"NOTIME", true, "Lathom_ERR_0010: Part of Timetable in INI is incorrect"},
        {"BADPWR", false, "Lathom_ERR_0008: Part of Poweron in INI is incorrect"},
        {"BADPAT", false, "Lathom_ERR_0008: Part of Poweron in INI is incorrect"},
        {"LONGPWR", false,
         "Lathom_ERR_0009: Lens of Command OP in Poweron Section is larger than its maximum value"},
    };
    for (const Case& c : cases) {
        if (c.atSelection) {
            EXPECT_EQ(Init(c.ic), 0) << c.ic;
            EXPECT_EQ(boxes, std::vector<std::string>{std::string(c.text) + "(Body: " + c.ic + ")" + c.place})
                << c.ic;
        } else {
            // These faults lie in parts read only at hand-out, so selection must succeed quietly
            // first.
            ASSERT_EQ(app.InitialAreaInfo(c.ic, 0, 0, 0, ""), 1) << c.ic;
            BoxRecorder rec;
            Areas areas;
            AreaCall call;
            // The hand-out is run once with boxes on and once with them off. Both must fail, but
            // only the first may show text.
            call.showErrors = 1;
            GetAreas(app, areas, call);
            EXPECT_EQ(areas.result, 0) << c.ic;
            EXPECT_EQ(rec.texts, std::vector<std::string>{std::string(c.text) + "(Body: " + c.ic + ")"})
                << c.ic;
            call.showErrors = 0;
            rec.texts.clear();
            GetAreas(app, areas, call);
            EXPECT_EQ(areas.result, 0);
            EXPECT_TRUE(rec.texts.empty());
        }
    }
    // 65 option-table values.
    std::string table = "RomTable=0";
    for (int i = 1; i < 65; ++i)
        table += ",1";
    // The 1_2 driver outranks 1_1 by its second number, so the overlong table is the one loaded.
    dir.AddDriver("DriverMCU_1_2.DRV", ReplaceLine(Fixture("DriverMCU_fixture.ini"), "RomTable=", table));
    EXPECT_EQ(Init("QZCLEAN"), 0);
    EXPECT_EQ(
        boxes,
        std::vector<std::string>{
            "Lathom_ERR_0021: Part of OptionTable in INI is invalid (Table Size Overflow)(Body: QZCLEAN)"});
}

// A lock page past the IC's code memory is told whether or not the caller asked
// for boxes: without it, the caller could say only that the driver failed. Other
// refusals stay silent for a caller that asked for none.
TEST_F(DriverErrors, ALockPagePastTheCodeMemoryIsToldUnasked) {
    dir.AddDriver("DriverMCU_1_1.DRV", Fixture("DriverMCU_fixture.ini"));
    // The folder is set directly, because these selections bypass Init and its box capture.
    app.SetHostFolder(dir.Path());
    // PASTLOCK's code memory holds pages 0 to 3, so page 4 is reported even with boxes off.
    // BADLOCK and BADTYPE stay silent.
    const struct {
        const char* ic;
        std::vector<std::string> shown;
    } cases[] = {
        {"PASTLOCK",
         {"Lathom_ERR_0005: Part of Partial Lock in INI is incorrect(Body: PASTLOCK): page 4 lies past "
          "the code memory (pages of 256 words: 0 ~ 3)"}},
        {"BADLOCK", {}},
        {"BADTYPE", {}},
    };
    for (const auto& c : cases) {
        BoxRecorder rec;
        EXPECT_EQ(app.InitialAreaInfo(c.ic, 0, 0, 0, ""), 0) << c.ic;
        EXPECT_EQ(rec.texts, c.shown) << c.ic;
    }
}

// The tests below take app and Field from ConverterTest.
class Parsed : public ConverterTest {};

// The records lie end to end in flash: code 0x800 at 0x10000, data 0x100 at 0x10800, and option 64
// at 0x10900. DataSize 0x942 is 0x800 + 0x100 + 0x40 plus 2. Record 0 repeats record 3, the option
// image.
TEST_F(Parsed, PlainIcLayout) {
    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    struct Expect {
        const char* field;
        std::uint32_t value;
    };
    const Expect before[] = {
        {"DataType1", 1},
        {"DataSize1", 0x800},
        {"DataAddrInFlash1", 0x10000},
        {"DataType2", 0x43},
        {"DataSize2", 0x100},
        {"DataAddrInFlash2", 0x10800},
        {"DataAddrInChip2", 0x2100},
        {"DataType3", 0x80},
        {"DataSize3", 64},
        {"DataAddrInFlash3", 0x10900},
        {"DataAddrInChip3", 0x8000},
        {"DataType0", 0x80},
        {"DataSize0", 64},
        {"DataAddrInFlash0", 0x10900},
        {"DataAddrInChip0", 0x8000},
        {"DataType4", 0},
        {"DataSize", 0x942},
        {"DataStartAddr", 0x10000},
        {"Version", 0x10},
        {"OID_Offset", 17},
        {"OID", 0x234},
        {"ProtectionBitAddress", 0x40},
        {"ProtectionBitMask", 1},
        {"PID", 0x21},
        {"PCP_Offset", 0x10},
        {"DCP_Mask", 0x02},
        {"DataCLK", 10},
        {"AddrCLK", 20},
        {"EEADDClk", 3},
        {"PromIndx", 5},
        {"EncodeOptionSize", 3},
        {"DummyClkCount", 7},
        {"ProgramVDD", 0x0605},
        {"ProgramVPP", 0x0C05},
        {"FuncMap2", 0x10},
        {"LockMapSize", 0},
    };
    for (const Expect& e : before)
        EXPECT_EQ(Field(e.field), e.value) << e.field;
    EXPECT_EQ(Field("FuncMap") & 0x08, 0x08u); // 6.5 V programming
    // With no lock map text the lock map stays empty, matching LockMapSize 0.
    EXPECT_EQ(app.Area().GetDdfLength(kLockMapData, 0), 0u);

    // Two hand-outs in a row must give identical description and ASIC bytes, so GetAreaData builds
    // each answer anew and carries nothing over between calls.
    Areas first, second;
    GetAreas(app, first);
    ASSERT_EQ(first.result, 1);
    // DDSize must equal the length actually handed out, and PowerOnCmdPtr must point at the
    // CommandSize field within it.
    EXPECT_EQ(Field("DDSize"), first.ddfLen);
    EXPECT_EQ(Field("PowerOnCmdPtr"), app.Area().GetDdfOffset(kCommandSize, 0));
    EXPECT_EQ(Field("CommandSize"), 5u);
    const auto spans = LocateDdfFields(first.Ddf());
    ASSERT_TRUE(spans);
    EXPECT_EQ(spans->length[kIgnoreMapData], 64u); // default ignore list for a 64-byte option image
    GetAreas(app, second);
    EXPECT_EQ(first.Ddf(), second.Ddf());
    EXPECT_EQ(std::vector<BYTE>(first.asic, first.asic + first.asicLen),
              std::vector<BYTE>(second.asic, second.asic + second.asicLen));
}

TEST_F(Parsed, ShortLinesAndEEDataKeyZero) {
    // EEData key "0" reads the entry of key 1, while the data type sees key number 0.
    ASSERT_EQ(app.InitialAreaInfo("QZEEZERO", 0, 0, 0, ""), 1);
    // QZEEZERO reads the same EEADDClk of 3 that QZCLEAN gets from key 1.
    EXPECT_EQ(Field("EEADDClk"), 3u);
    EXPECT_EQ(Field("DataType2"), 0x42u);
    // Missing trailing tokens read as 0.
    ASSERT_EQ(app.InitialAreaInfo("QZSHORT", 0, 0, 0, ""), 1);
    EXPECT_EQ(Field("OID"), 0u);                 // no OID width
    EXPECT_EQ(Field("BodyPropertyFlag"), 0x08u); // body type 2
    EXPECT_EQ(Field("DataSize2"), 64u);          // a 32-byte option image is raised to 64
}

// The whole body line is rewritten. PCP_Offset comes from the third token after the data size and
// DCP_Mask from the sixth, so a brace swallowing a comma would shift both.
TEST(BodyLine, BracedBlankAfterTheDataSizeKeepsTheTokensAfterIt) {
    // "0x100{0xFF}" is the data size with its blank value; an unclosed brace is still
    // one comma token, so the protection offsets after it are read as written.
    for (const char* dataSize : {"0x100{0xFF}", "0x100{0xFF"}) {
        ProgramDir dir;
        dir.AddDriver("DriverMCU_1_1.DRV",
                      ReplaceLine(Fixture("DriverMCU_fixture.ini"), "body1=",
                                  std::string("body1=QZCLEAN,1,0x21,0xF234,0,0x400,0x8000,32,0x2100,") +
                                      dataSize +
                                      ",0,0,0x10,0x01,0x20,0x02,0,0,0,1,5,1,1,12,0,0,0,0x00,0,0,0"));
        CLathomApp app;
        app.SetHostFolder(dir.Path());
        ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1) << dataSize;
        // In both spellings the braced part must not leak into the number: the data size stays
        // 0x100.
        EXPECT_EQ(app.Area().GetDdfValue(*CAreaInfo::DdfIndex("DataSize2"), 0), 0x100u) << dataSize;
        EXPECT_EQ(app.Area().GetDdfValue(*CAreaInfo::DdfIndex("PCP_Offset"), 0), 0x10u) << dataSize;
        EXPECT_EQ(app.Area().GetDdfValue(*CAreaInfo::DdfIndex("DCP_Mask"), 0), 0x02u) << dataSize;
    }
}

// A full selection and hand-out must leave the temporary folder as it found it.
TEST_F(Parsed, SelectionLeavesNoTemporaryFile) {
    const auto before = TempFiles();
    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    Areas areas;
    AreaCall call;
    GetAreas(app, areas, call);
    ASSERT_EQ(areas.result, 1);
    EXPECT_EQ(TempFiles(), before);
}

// Two package records are set up, the second carrying the ICP flag and two pin words. A hand-out
// with conversion must rewrite the pins only in its copy, leaving the store's pins and flag
// untouched.
TEST_F(Parsed, DipConversionHoldsOnlyForOneHandOut) {
    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    CAreaInfo& a = app.Area();
    a.InitPackages(2);
    const BYTE socket[2] = {0x12, 0x00};
    ASSERT_TRUE(a.SetAsicData("2_", "SocketID", socket, 2));
    a.SetAsicFlagBits(1, kAsicFlagIcp, true); // an ICP package keeps its flag
    const WORD pins[2] = {0x0043, 0x2044};
    a.SetNewPinDef(1, pins, sizeof pins);
    const auto original = a.GetNewPinDef(1);

    // Every hand-out in this test uses the same arguments, so only the store's state differs
    // between the successful and the failing call.
    auto call = [&](Areas& out) {
        out.result = app.GetAreaData(&out.ddf, &out.ddfLen, &out.rc, &out.rcLen, &out.asic, &out.asicLen, 1,
                                     nullptr, 0, 1, 0, 0, 1, 1);
    };
    Areas converted;
    call(converted);
    ASSERT_EQ(converted.result, 1);
    // Two 256-byte package records follow a 16-byte head, plus 2 more bytes: 18 + 512.
    ASSERT_EQ(converted.asicLen, 18u + 2 * 256);
    // Bytes 3 and 4 hold, low byte first, the offset of the selected package. 16 + 256 is where
    // the second record starts.
    EXPECT_EQ(converted.asic[3] | (converted.asic[4] << 8), 16 + 256); // selected package 2
    const BYTE* pack = converted.asic + 16 + 256;
    EXPECT_EQ(pack[0], kAsicFlagIcp);
    // The handed-out pin words differ from the stored ones (0x0043 and 0x2044), while the check
    // afterwards shows the store unchanged.
    EXPECT_EQ(pack[kPackNewPinDefOffset] | (pack[kPackNewPinDefOffset + 1] << 8), 0x0049);
    EXPECT_EQ(pack[kPackNewPinDefOffset + 2] | (pack[kPackNewPinDefOffset + 3] << 8), 0x20FF);
    EXPECT_TRUE(CheckSumHolds(std::span<const BYTE>(converted.asic, converted.asicLen)));
    EXPECT_EQ(a.GetNewPinDef(1), original);
    EXPECT_EQ(a.GetAsicFlag(1), kAsicFlagIcp);

    // A hand-out that fails after the conversion leaves the store as it was too.
    a.SetAsicFlagBits(1, kAsicFlagIcp, false);
    a.InitOtherChip();
    a.SetText(kTextPowerOn, "NULL", 1);
    a.SetSetting(kSetHasRcData, 1, 0); // two chips of RC data pass 256 bytes
    Areas failed;
    call(failed);
    EXPECT_EQ(failed.result, 0);
    EXPECT_EQ(a.GetNewPinDef(1), original);
    // The flag stays as it was set before the call, and the pins keep their stored values, so the
    // failure path also leaves no conversion behind.
    EXPECT_EQ(a.GetAsicFlag(1), 0);
}

TEST_F(Parsed, AreaMaskLeavesAreasOut) {
    // With code and data left out, the option image moves into record 1 at the flash start.
    // DataSize drops to 64 plus the same 2 extra bytes as the full layout's 0x942.
    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0x4 | 0x1, 0, 0, ""), 1); // no code, no data
    EXPECT_EQ(Field("DataType1"), 0x80u);
    EXPECT_EQ(Field("DataAddrInFlash1"), 0x10000u);
    EXPECT_EQ(Field("DataSize"), 64u + 2);
}

TEST_F(Parsed, FeatureFlagsAndTimingKey) {
    ASSERT_EQ(app.InitialAreaInfo("QZSERIAL", 0, 0, 0, ""), 1);
    EXPECT_EQ(Field("FuncMap2") & 0x02, 0x02u); // timing key 20
    EXPECT_EQ(Field("BodyPropertyFlag3"), 0x10u);
    EXPECT_EQ(Field("BodyPropertyFlag2"), 5u);
    EXPECT_EQ(Field("FuncMap") & 0x04, 0x04u);
    EXPECT_EQ(Field("BodyPropertyFlag") & 0x08, 0u);
    // The feature setting is read directly from the store for chip 0.
    EXPECT_EQ(app.Area().GetSetting(kSetFeatureB45, 0), 0x30u);
    EXPECT_EQ(Field("DataSize3") + Field("DataSize2"), 64u); // option raised to 64 bytes for body type 0
}

// ParsePowerOn turns a command list into CommandOP bytes and sets CommandSize to their count.
// Arguments are stored low byte first: Dummy_Clock 0x1234 gives C0 34 12, and Parallel_Pattern
// 2,0x123 gives B0 02 23 01. For a Serial_Pattern, mode 1 turns 0xA5 into 0xA4, while mode 2 keeps
// it.
TEST_F(Parsed, PowerOnEncodings) {
    struct Case {
        const char* text;
        int mode;
        int code;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {"vdd,5,clk_low,WAITm,300,CLK_HIGH", 0, kOk, {0x15, 0x30, 0x6D, 0x2C, 0x31}},
        {"Dummy_Clock,0x1234", 0, kOk, {0xC0, 0x34, 0x12}},
        {"Serial_Pattern,8,0xA5", 1, kOk, {0xB1, 0x08, 0xA4}},
        {"Serial_Pattern,8,0xA5", 2, kOk, {0xB1, 0x08, 0xA5}},
        {"Serial_Pattern,8,0xA4", 0, kOk, {0xB1, 0x08, 0xA4}},
        {"Parallel_Pattern,2,0x123", 1, kOk, {0xB0, 0x02, 0x23, 0x01}},
        {"PORT_HIGH,6,SET_AD1,3,SET_AD4,0x1F,REPEAT_BEGIN,3,REPEAT_END,CSB_LOW,RWB_HIGH",
         0,
         kOk,
         {0x7A, 0x81, 0x9F, 0xA8, 0x03, 0xA0, 0x40, 0x51}},
        {"VPP,0x13,WAITu,0x2FF,WAITc,1", 0, kOk, {0x23, 0x6A, 0xFF, 0x64, 0x01}},
        {"", 0, kBadPowerOn, {}},
        {"vdd", 0, kBadPowerOn, {}},
        {"Serial_Pattern,8", 0, kBadPowerOn, {}},
        {"Serial_Pattern,8,A5", 0, kBadPowerOn, {}},
        {"jump,1", 0, kBadPowerOn, {}},
    };
    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    for (const Case& c : cases) {
        EXPECT_EQ(app.ParsePowerOn(c.text, c.mode, 0), c.code) << c.text;
        // Refused lists are not checked for bytes, since their output fields are not defined by
        // these cases.
        if (c.code != kOk)
            continue;
        EXPECT_EQ(Field("CommandSize"), c.bytes.size()) << c.text;
        std::vector<BYTE> op(c.bytes.size());
        app.Area().GetDdfData("CommandOP", op.data(), op.size(), 0);
        EXPECT_EQ(op, c.bytes) << c.text;
    }
    // A 200-digit hex value is refused with its own code rather than as a bad list.
    EXPECT_EQ(app.ParsePowerOn("Parallel_Pattern,1,0x" + std::string(200, 'F'), 0, 0), kPowerOnTooLong);
    // "null" is accepted as an empty power-on list.
    EXPECT_EQ(app.ParsePowerOn("null", 0, 0), kOk);
    // 62 bytes pass, 63 do not.
    ASSERT_EQ(app.InitialAreaInfo("OKPWR62", 0, 0, 0, ""), 1);
    Areas areas;
    GetAreas(app, areas);
    EXPECT_EQ(areas.result, 1);
    EXPECT_EQ(Field("CommandSize"), 62u);
}

TEST_F(Parsed, SerialPatternFollowsTheProgrammingMode) {
    ASSERT_EQ(app.InitialAreaInfo("QZSERIAL", 0, 0, 0, ""), 1);
    // Programming mode 1 gives the serial pattern's last byte 0xA4 and mode 0 gives 0xA5. For this
    // body type, bit 0 of FuncMap follows the mode too.
    for (const auto& [progMode, last] : {std::pair{1, 0xA4}, std::pair{0, 0xA5}}) {
        Areas areas;
        AreaCall call;
        call.progMode = progMode;
        GetAreas(app, areas, call);
        ASSERT_EQ(areas.result, 1);
        std::uint8_t op[3];
        app.Area().GetDdfData("CommandOP", op, 3, 0);
        EXPECT_EQ(op[0], 0xB1);
        EXPECT_EQ(op[2], last) << progMode;
        EXPECT_EQ(Field("FuncMap") & 1, static_cast<std::uint32_t>(progMode)); // body type 0 follows the mode
    }
}

// ParseLockMap writes one byte per page in each range, in the order written, not indexed by page
// number. That is why "1{10-13},0{0-3}" gives the same eight bytes as "1{0-3},0{4-7}". A page of
// 256 words is 512 bytes, and every page named must end inside codeBytes. 8 * 512 - 2 leaves page
// 7 short, and at most 1000 entries fit.
TEST_F(Parsed, LockMaps) {
    struct Case {
        const char* text;
        int code;
        std::vector<BYTE> bytes;
        std::uint32_t codeBytes = 1000 * 512; // a code memory of as many 256-word pages as the map holds
    };
    const Case cases[] = {
        {"1{0-3},0{4-7}", kOk, {1, 1, 1, 1, 0, 0, 0, 0}},
        // Every page must lie inside the code memory: eight pages of 256 words need 4096 bytes.
        {"1{0-3},0{4-7}", kOk, {1, 1, 1, 1, 0, 0, 0, 0}, 8 * 512},
        {"1{0-3},0{4-7}", kBadPartialLock, {}, 8 * 512 - 2},
        {"1{0-3},0{8}", kBadPartialLock, {}, 8 * 512},
        {"1{10-13},0{0-3}", kBadPartialLock, {}, 8 * 512},
        {"0.3{0-15}", kBadPartialLock, {}, 0},
        {"1{10-13},0{0-3}", kOk, {1, 1, 1, 1, 0, 0, 0, 0}},
        {"1.0{0-1}", kOk, {0x0A, 0x0A}},
        {"0x55{7}", kOk, {0x55}},
        {"1{5-4}", kBadPartialLock, {}},
        {"", kBadPartialLock, {}},
        {"{0-3}", kBadPartialLock, {}},
        {"1{-3}", kBadPartialLock, {}},
        {"1{}", kBadPartialLock, {}},
        {"1", kBadPartialLock, {}},
        {"0{0-1000}", kBadPartialLock, {}},
        {"0{0-500},0{0-500}", kBadPartialLock, {}},
        {"0{0-4000000000}", kBadPartialLock, {}},
        {"0{0-4294967296}", kBadPartialLock, {}}, // too large for 32 bits: never wrapped to one byte
    };
    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    for (const Case& c : cases) {
        // The third argument is the chip index, as in the other parse calls.
        EXPECT_EQ(app.ParseLockMap(c.text, c.codeBytes, 0), c.code) << c.text << " in " << c.codeBytes;
        if (c.code != kOk)
            continue;
        EXPECT_EQ(app.Area().GetDdfLength(kLockMapData, 0), c.bytes.size()) << c.text;
        std::vector<BYTE> data(c.bytes.size());
        app.Area().GetDdfData("LockMapData", data.data(), data.size(), 0);
        EXPECT_EQ(data, c.bytes) << c.text;
        // Any accepted map sets LockMapType to 1.
        EXPECT_EQ(Field("LockMapType"), 1u);
    }
    // Exactly 1000 entries pass, against the refusal of 1001 and 1002 above. LockMapSize then
    // reads 0xE8, the low byte of 1000 (0x3E8).
    ASSERT_EQ(app.ParseLockMap("0{0-999}", 1000 * 512, 0), kOk);
    EXPECT_EQ(app.Area().GetDdfLength(kLockMapData, 0), 1000u);
    EXPECT_EQ(Field("LockMapSize"), 0xE8u);
}

TEST_F(Parsed, TimingAndVoltages) {
    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    // A timetable of one value sets the dummy clock count and zeroes the voltages, waits and the
    // timing flags, including the 6.5 V bit.
    ASSERT_EQ(app.ParseTimetable("1", 0), kOk);
    EXPECT_EQ(Field("DummyClkCount"), 1u);
    for (const char* f : {"VDD1", "EraseWait", "ProgramVDD", "VerifyVPP", "FuncMap2"})
        EXPECT_EQ(Field(f), 0u) << f;
    EXPECT_EQ(Field("FuncMap") & 0x08, 0u);
    EXPECT_EQ(app.ParseTimetable(" ", 0), kBadTimetable);

    // ParseVoltage puts the whole volts in the high byte and the written fraction digits, read as
    // a decimal number, in the low byte. "3.25" gives 0x03 and 25 = 0x19, so "6.5" (0x0605) and
    // "6.50" (0x0632) differ.
    const std::pair<const char*, std::uint32_t> volts[] = {
        {"5.0", 0x0500}, {"6.5", 0x0605}, {"3.25", 0x0319}, {"6.50", 0x0632}, {"5", 0x0500}};
    for (const auto& [text, value] : volts) {
        std::string t = text;
        EXPECT_EQ(CLathomApp::ParseVoltage(t), value) << text;
    }
    // The lock map's pages are checked against the IC's code memory also when the
    // caller leaves the code area out (a file without code).
    EXPECT_EQ(app.InitialAreaInfo("QZLOCK", 1, 0, 0, ""), 1);
    // The fixture's timing key 2 writes 6.50: not the 6.5 V mark.
    ASSERT_EQ(app.InitialAreaInfo("QZLOCK", 0, 0, 0, ""), 1);
    EXPECT_EQ(Field("ProgramVDD"), 0x0632u);
    EXPECT_EQ(Field("FuncMap") & 0x08, 0u);
    // QZLOCK's map has six entries, so LockMapSize reads 6.
    EXPECT_EQ(Field("LockMapSize"), 6u);
}

// For the default writer, the hand-out trims the voice to 0x180000 - 0x80100 = 0xFFF00 bytes and
// moves the option down by 0x80100, and DataSize shrinks by the same amount. The other writer type
// keeps the whole voice at flash 0 and the full total, and the option moves down by 0x180000.
TEST_F(Parsed, WriterTypesPlaceTheVoice) {
    ASSERT_EQ(app.InitialAreaInfo("QZVOICE", 0, 0, 0, ""), 1);
    // code 0xF0000 bytes, voice 0x180000 at flash 0x100000, option 64 at 0x280000.
    EXPECT_EQ(Field("DataType2"), 0x41u);
    EXPECT_EQ(Field("DataAddrInFlash2"), 0x100000u);
    EXPECT_EQ(Field("DataAddrInFlash3"), 0x280000u);
    const std::uint32_t total = Field("DataSize");

    Areas type0;
    GetAreas(app, type0);
    ASSERT_EQ(type0.result, 1);
    EXPECT_EQ(Field("DataSize2"), 0xFFF00u);
    EXPECT_EQ(Field("DataAddrInFlash2"), 0x100000u);
    EXPECT_EQ(Field("DataAddrInFlash3"), 0x280000u - 0x80100);
    EXPECT_EQ(Field("DataAddrInFlash0"), 0x280000u - 0x80100);
    EXPECT_EQ(Field("DataSize"), total - 0x80100);

    Areas type2;
    AreaCall call;
    call.writerType = writer::WRITER_OSTREL_FIRMWARE_TOO_NEW;
    GetAreas(app, type2, call);
    ASSERT_EQ(type2.result, 1);
    EXPECT_EQ(Field("DataAddrInFlash2"), 0u);
    EXPECT_EQ(Field("DataSize2"), 0x180000u);
    EXPECT_EQ(Field("DataAddrInFlash3"), 0x280000u - 0x180000);
    EXPECT_EQ(Field("DataSize"), total);

    // A voice that starts too high leaves no room: refused, not wrapped around.
    app.Area().SetSetting(kSetVoiceFlash, 0x1FFFF0, 0);
    BoxRecorder rec;
    Areas tooHigh;
    call.writerType = writer::WRITER_OSTREL;
    call.showErrors = 1;
    GetAreas(app, tooHigh, call);
    EXPECT_EQ(tooHigh.result, 0);
    EXPECT_EQ(rec.texts, std::vector<std::string>{"Lathom_ERR_0014: Buffer is not enough(Body: QZVOICE)"});
}

// The four addresses and sizes are code, data, voice and option. Code of 0x801 bytes at 0x10000
// puts the data at 0x10900, the next 0x100 boundary. The data record's type depends on the body
// type and EEData key, and body type 3 is refused as an unsupported MCU type.
TEST_F(Parsed, DataTypeChoices) {
    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    struct Case {
        unsigned bodyType;
        std::uint32_t dataAddr, eeKey;
        int code;
        std::uint32_t type;
    };
    const Case cases[] = {
        {0, 0x40000000, 1, kOk, 0x0A}, {1, 0, 1, kOk, 0x43},  {2, 0, 0, kOk, 0x42},      {5, 0, 0, kOk, 0x43},
        {6, 0, 0, kOk, 0x44},          {10, 0, 0, kOk, 0x48}, {3, 0, 0, kBadMcuType, 0},
    };
    for (const Case& c : cases) {
        const int code = app.ParseDataTypes({0, c.dataAddr, 0xF0000000u, 0}, {0x801, 0x10, 0x10, 0},
                                            c.bodyType, c.eeKey, 0, 0xFF, 0);
        EXPECT_EQ(code, c.code) << c.bodyType;
        if (code != kOk)
            continue;
        EXPECT_EQ(Field("DataType2"), c.type) << c.bodyType;
        EXPECT_EQ(Field("DataAddrInFlash2"), 0x10900u); // 0x801 bytes of code round up
        EXPECT_EQ(Field("DataType3"), 0x49u);           // voice at 0xF0000000
    }
}

// The description carries each image's blank value for the writer: a data area whose
// size has no braced value is blank at 0xFF, like every other image.
TEST_F(Parsed, ADataAreaWithoutABracedValueIsBlankAtFF) {
    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    Areas areas;
    GetAreas(app, areas);
    ASSERT_EQ(areas.result, 1);
    const std::vector<std::uint8_t> ddf = areas.Ddf();
    const auto spans = LocateDdfFields(ddf);
    ASSERT_TRUE(spans);
    ASSERT_EQ(Field("DataType2"), 0x43u); // record 2 is the data image
    // Every blank-value slot in the handed-out description is checked, not only the data record's.
    for (unsigned slot = 0; slot < kBlankValueCount; ++slot)
        EXPECT_EQ(BlankValueOf(ddf[spans->offset[kBlankValues] + slot]), 0xFF) << "record " << slot;
}

// The check and ignore maps are rebuilt from empty at each hand-out. A word ignored under one
// option value must lose that mark once a later option makes it checked.
TEST_F(Parsed, MapsStartEmptyAtEachFinishing) {
    ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    // Both map texts are set for chip 0 after selection, so they apply to the hand-outs below.
    app.Area().SetText(kTextCheckMap, "3,0x00FF,{1,2},4,0xFFFF", 0);
    app.Area().SetText(kTextIgnoreMap, "0,0x0001", 0);
    AreaCall call;
    call.option.assign(8, 0);
    call.optionBytes = 16; // below 32: no default ignore list
    // With 0x1205 the check-map condition does not hold: nothing is checked, and byte 8 is
    // ignored.
    call.option[3] = 0x1205;
    Areas a1;
    GetAreas(app, a1, call);
    ASSERT_EQ(a1.result, 1);
    EXPECT_EQ(Field("IgnoreMapSize"), 16u);
    EXPECT_EQ(Field("CheckMapSize"), 0u);
    std::uint8_t map[16];
    app.Area().GetDdfData("IgnoreMapData", map, 16, 0);
    EXPECT_EQ(map[8], 0xFF);
    // The user changes the option so the condition holds: the word is checked now,
    // and no longer ignored.
    call.option[3] = 0x1202;
    Areas a2;
    GetAreas(app, a2, call);
    ASSERT_EQ(a2.result, 1);
    EXPECT_EQ(Field("IgnoreMapSize"), 16u);
    app.Area().GetDdfData("IgnoreMapData", map, 16, 0);
    // Byte 0 stays ignored by the ignore-map entry, while byte 8's ignore mark from the first
    // hand-out must not survive.
    EXPECT_EQ(map[0], 0x01);
    EXPECT_EQ(map[8], 0x00);
    EXPECT_EQ(Field("CheckMapSize"), 16u);
    app.Area().GetDdfData("CheckMapData", map, 16, 0);
    EXPECT_EQ(map[8], 0xFF);
    EXPECT_EQ(map[9], 0xFF);
}

// The count key claims two billion bodies. Selection of a listed body must still succeed, and an
// absent body must fail promptly, so lookup cannot walk the count one key at a time.
TEST(DriverLoading, CountIsNotTrustedBeyondTheKeys) {
    ProgramDir dir;
    dir.AddDriver("DriverMCU_1_1.DRV",
                  ReplaceLine(Fixture("DriverMCU_clean.ini"), "count=2", "count=2000000000"));
    CLathomApp app;
    app.SetHostFolder(dir.Path());
    EXPECT_EQ(app.InitialAreaInfo("QZLOCK", 0, 0, 0, ""), 1);
    EXPECT_EQ(app.InitialAreaInfo("QZABSENT", 0, 0, 0, ""), 0); // answers at once
}

// Config.ini holds the tolerance pair as one value, low word first: 0x00050003 gives 3 and 5. A
// key named for the IC wins over Default, and the pair is applied only for driver version 0 or
// when Config.ini exists.
TEST(DriverLoading, ToleranceAdjustOnlyForVersionZero) {
    struct Case {
        const char* version;
        const char* config;
        WORD low, high;
    };
    const Case cases[] = {
        {"VersionCode=0", "[RToleranceAdjust]\nDefault=0x00050003\n", 3, 5},
        {"VersionCode=0", "[RToleranceAdjust]\nQZCLEAN=0x00020001\nDefault=0x00050003\n", 1, 2},
        {"VersionCode=7", "[RToleranceAdjust]\nDefault=0x00050003\n", 0, 0},
        {"VersionCode=0", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        ProgramDir dir;
        dir.AddDriver("DriverMCU_1_1.DRV",
                      ReplaceLine(Fixture("DriverMCU_clean.ini"), "VersionCode=", c.version));
        if (c.config)
            dir.AddFile("Config.ini", c.config);
        CLathomApp app;
        app.SetHostFolder(dir.Path());
        ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
        EXPECT_EQ(app.RToleranceAdjust(), std::make_pair(c.low, c.high)) << c.version;
        // Index 12 is the digit just after "VersionCode=", which is 12 characters long.
        EXPECT_EQ(app.DriverVersion(), c.version[12] - '0');
    }
}

// DebugEformatINI returns 1 whether or not faults are found and shows one box with the outcome.
// Its fault texts name the body in bare parentheses, without the "Body: " of selection errors, and
// end with a newline.
TEST(DescriptionCheck, CleanAndFaultyDrivers) {
    struct Case {
        const char* fixture;
        std::string text;
    };
    const Case cases[] = {
        {"DriverMCU_clean.ini", "Check INI Success !"},
        {"DriverMCU_badprog.ini", "Lathom_ERR_0007: Part of Programming in INI is incorrect(BADPROG)\n"},
    };
    for (const Case& c : cases) {
        ProgramDir dir;
        dir.AddDriver("DriverMCU_1_1.DRV", Fixture(c.fixture));
        CLathomApp app;
        app.SetHostFolder(dir.Path());
        const auto before = TempFiles();
        BoxRecorder rec;
        EXPECT_EQ(app.DebugEformatINI(), 1);
        EXPECT_EQ(rec.texts, std::vector<std::string>{c.text}) << c.fixture;
        EXPECT_EQ(TempFiles(), before);
        // Afterwards the store holds no valid selection, so a caller must select its IC again.
        EXPECT_FALSE(app.StoreValid()); // the caller selects its IC again
    }
    {
        // A slave the main window marked for its own selection stays in this process's
        // "~SIP_COM" while every IC is checked: the check reads each IC's own pin
        // tables, not the SIP file (there is none here), and leaves the mark alone.
        ProgramDir dir;
        dir.AddDriver("DriverMCU_1_1.DRV", Fixture("DriverMCU_clean.ini"));
        // The slave mark goes into this process's temporary profile before the check runs, so the
        // check can be shown to leave it unchanged.
        const auto sip = platform::GetTempIniPath("~SIP_COM");
        ASSERT_TRUE(WritePrivateProfileString("SIP_COMMON", "SLAVE", std::string_view("1"), sip));
        CLathomApp app;
        app.SetHostFolder(dir.Path());
        BoxRecorder rec;
        EXPECT_EQ(app.DebugEformatINI(), 1);
        EXPECT_EQ(rec.texts, std::vector<std::string>{"Check INI Success !"});
        EXPECT_EQ(GetPrivateProfileString("SIP_COMMON", "SLAVE", "", sip), "1");
        // The selection itself still takes the slave's pins.
        EXPECT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 0);
        // The temporary profile is removed, so the slave mark cannot reach later tests.
        platform::RemoveTempFile(sip);
    }
    // A body list with a hole.
    ProgramDir dir;
    // count=3 with only two bodies written makes body3 a hole, which the check reports as
    // ERR_0003.
    dir.AddDriver("DriverMCU_1_1.DRV", ReplaceLine(Fixture("DriverMCU_clean.ini"), "count=2", "count=3"));
    CLathomApp app;
    app.SetHostFolder(dir.Path());
    BoxRecorder rec;
    app.DebugEformatINI();
    EXPECT_EQ(rec.texts, std::vector<std::string>{
                             "Lathom_ERR_0003: Body count mismatch in INI(body3 in EFormat.INI)\n"});
}

} // namespace
} // namespace lathom::test
