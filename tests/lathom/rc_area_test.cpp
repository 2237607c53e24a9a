// The RC data area as GetAreaData hands it out for ICs described with RC trimming,
// the oscillator messages and the RC queries, driven from scrambled fixture drivers.
#include "LathomTestUtil.h"
#include "lathom/RcArea.h"
#include "platform/paths.h"
#include "writer/protocol/WriterModels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

namespace lathom::test {
namespace {

std::string RcDriver(int versionCode) {
    const std::string line = ",1,0x40,0,0,0x400,0x8000,32,0,0,0,0,0,0,0,0,0,0,0,1,5,1,1,8,0,0,0,0,0,0,0\n";
    const std::string groups = "{0x10,12000000,20,30,0x04.0x1F,0x05.0x0F,0x30,0,20,20,0x04.0x1F,0x05.0x0F}";
    const std::string trim = "=0x02.0xFF{1,2},0x03.0x70" + groups + ",2,8000000,300,0,0,10,11,12,13,";
    return "[Version]\nVersionCode=" + std::to_string(versionCode) +
           "\n\n[Body]\ncount=6\n"
           "body1=RCHIGH" +
           line + "body2=RCPLAIN" + line + "body3=RCDUAL" + line + "body4=RCBADVDD" + line + "body5=RCMIRC" +
           line + "body6=RCEXT" + line + "\n[Body2]\ncount=1\nbody1=RCDUAL" + line +
           "\n[EEData]\n1=0,3,0\n"
           "\n[Programming]\n5=10,20,1\n"
           "\n[Poweron]\n1=vdd,5,clk_low,WAITm,300,CLK_HIGH\n"
           "\n[Timetable]\n1=7,50,50,65,65,1,1,0,2,1,1,1,10,3,0x01,3,20,5,0,0,0,0,6.5,12.5,5.0,5.0,0x10\n"
           "\n[Trim_RC]\n"
           "RCHIGH" +
           trim +
           "0x06.0x80,0x07.0x40{3.0,5.0},0,0,0\n"
           "RCDUAL" +
           trim +
           "0x06.0x80,0x07.0x40,0,0,0\n"
           "RCBADVDD" +
           trim +
           "0x40.0x80,0x07.0x40,0,0,0\n"
           "RCMIRC" +
           trim +
           "0x06.0x80,0x07.0x40,0,0,0\n"
           "RCEXT" +
           trim +
           "0x06.0x80,0x07.0x40,0,0,1\n"
           "\n[Trim_RC_High]\nRCEXT=0x10,0,30,40,0x0A.0x0F,0x0B.0xF0\n"
           "\n[Trim_MIRC]\n"
           "RCMIRC=0x08.0x03{0x01},0x09.0x0F{1,4000000,20,30,0x0A.0xFF,0x0B.0x00},2,4000000,1,2,3,4,0x05."
           "0x04,"
           "0x05.0x08,0x0C,0x01,0x02\n";
}

class RcArea : public ::testing::Test {
protected:
    void SetUp() override {
        dir.AddDriver("DriverMCU_1_1.DRV", RcDriver(1));
        app.SetHostFolder(dir.Path());
        call.writerType = writer::WRITER_OSTREL_PLUS;
        call.option[2] = 1;    // HIRC oscillator 1
        call.option[3] = 0x10; // 12 MHz
        call.option[8] = 1;    // MIRC oscillator
        call.option[9] = 1;    // 4 MHz
    }
    std::uint32_t Rc(std::size_t field) const { return app.Area().GetRcValue(field, 0); }

    ProgramDir dir;
    CLathomApp app;
    AreaCall call;
};

TEST_F(RcArea, HandedOutWithLengthsAndValidGroupSums) {
    ASSERT_EQ(app.InitialAreaInfo("RCHIGH", 0, 0, 0, ""), 1);
    Areas a;
    GetAreas(app, a, call);
    ASSERT_EQ(a.result, 1);
    ASSERT_EQ(a.rcLen, 218u);
    ASSERT_NE(a.rc, nullptr);
    const std::span<const std::uint8_t> rc(a.rc, a.rcLen);
    EXPECT_EQ(rc[layout::RcOffset(RcField("Length"))], 52);
    EXPECT_EQ(rc[layout::RcOffset(RcField("NewFormatTag"))], 0x5A);
    EXPECT_EQ(rc[layout::RcOffset(RcField("NewFormatSize"))], 11);
    EXPECT_EQ(rc[layout::RcOffset(RcField("MIRCLength"))], 59);
    EXPECT_EQ(rc[layout::RcOffset(RcField("RCDataCount"))], 0);
    // 32,000,000 little-endian, cut to two bytes.
    EXPECT_EQ(rc[layout::RcOffset(RcField("R_Count"))], 0x00);
    EXPECT_EQ(rc[layout::RcOffset(RcField("R_Count")) + 1], 0x48);
    EXPECT_TRUE(RcGroupSumsValid(rc));
    // The groups that hold data carry a sum (the LIRC and divider groups are empty here).
    for (const std::size_t g : {0, 1, 2, 5}) {
        const std::size_t at = layout::RcOffset(layout::kRcGroupCheckSum[g]);
        EXPECT_NE(rc[at] | rc[at + 1], 0) << "group " << g + 1;
    }
    // A damaged byte is noticed by its group's sum.
    std::vector<std::uint8_t> copy(rc.begin(), rc.end());
    ++copy[layout::RcOffset(RcField("DividerSelectAddr"))];
    EXPECT_FALSE(RcGroupSumsValid(copy));
}

TEST_F(RcArea, RcQueriesAfterTheBuild) {
    ASSERT_EQ(app.InitialAreaInfo("RCHIGH", 0, 0, 0, ""), 1);
    call.option[6] = 0x80; // trimmed at 3.0 V
    Areas a;
    GetAreas(app, a, call);
    ASSERT_EQ(a.result, 1);

    std::uint32_t word = 0;
    ASSERT_EQ(app.GetDdfRCData(0, &word, 4), 1);
    EXPECT_EQ(word, 12'000'000u);
    std::uint8_t bit = 9;
    ASSERT_EQ(app.GetDdfRCData(1, &bit, 1), 1);
    EXPECT_EQ(bit, 1);
    std::uint8_t vdd[2] = {};
    ASSERT_EQ(app.GetDdfRCData(3, vdd, 2), 1);
    EXPECT_EQ(vdd[0], 0x00);
    EXPECT_EQ(vdd[1], 0x03);
    std::uint8_t four[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(app.GetDdfRCData(2, four, 4), 1);
    EXPECT_EQ(four[0], 0x00);
    EXPECT_EQ(four[1], 0x03);
    // Too small a buffer for the 32-bit answer is refused and left alone.
    std::uint8_t two[2] = {0xEE, 0xEE};
    EXPECT_EQ(app.GetDdfRCData(2, two, 2), 0);
    EXPECT_EQ(app.GetDdfRCData(0, two, 2), 0);
    EXPECT_EQ(two[0], 0xEE);
    EXPECT_EQ(two[1], 0xEE);
    EXPECT_EQ(app.GetDdfRCData(4, four, 4), 0);
}

TEST_F(RcArea, Errors) {
    struct Case {
        const char* ic;
        WORD freqSelect;
        const char* box;
    };
    const Case cases[] = {
        {"RCHIGH", 0x60, "Lathom_ERR_0018: Not supported IRC value in Trim_RC section(Body: RCHIGH)"},
        {"RCHIGH", 0x30, "Lathom_ERR_0018: Not supported IRC value in Trim_RC section(Body: RCHIGH)"},
        {"RCBADVDD", 0x10, "Lathom_ERR_0017: Part of Trim_RC is incorrect(Body: RCBADVDD)"},
        {"RCDUAL", 0x10, "Lathom_ERR_0014: Buffer is not enough(Body: RCDUAL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ic);
        ASSERT_EQ(app.InitialAreaInfo(c.ic, 0, 0, 0, ""), 1);
        call.option[3] = c.freqSelect;
        BoxRecorder boxes;
        Areas quiet;
        GetAreas(app, quiet, call);
        EXPECT_EQ(quiet.result, 0);
        EXPECT_TRUE(boxes.texts.empty());
        call.showErrors = 1;
        Areas shown;
        GetAreas(app, shown, call);
        call.showErrors = 0;
        EXPECT_EQ(shown.result, 0);
        EXPECT_EQ(shown.rc, nullptr);
        EXPECT_EQ(shown.ddf, nullptr);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.box});
    }
}

TEST_F(RcArea, NoOptionDataHandsOutNoRcArea) {
    ASSERT_EQ(app.InitialAreaInfo("RCHIGH", 0, 0, 0, ""), 1);
    call.optionBytes = 0;
    Areas a;
    GetAreas(app, a, call);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(a.rc, nullptr);
    EXPECT_EQ(a.rcLen, 0u);
    EXPECT_EQ(app.Area().GetSetting(kSetHasRcData, 0), 0u);
}

TEST_F(RcArea, MessagesBelongToTheIcLastSelected) {
    ASSERT_EQ(app.InitialAreaInfo("RCMIRC", 0, 0, 0, ""), 1);
    {
        Areas a;
        GetAreas(app, a, call);
        ASSERT_EQ(a.result, 1);
    }
    EXPECT_TRUE(MessageIs(app, &CLathomApp::GetIRCMessage, {.freq = 12.0f, .mhz = 1}));
    EXPECT_TRUE(MessageIs(app, &CLathomApp::GetMIRCMessage, {.freq = 4.0f}));
    BYTE type = 0;
    EXPECT_EQ(app.GetTrimType(&type), 5);
    EXPECT_EQ(type, 5);

    // Finishing again without option data: the MIRC message of the last build is gone.
    {
        AreaCall empty = call;
        empty.optionBytes = 0;
        Areas a;
        GetAreas(app, a, empty);
        ASSERT_EQ(a.result, 1);
        EXPECT_EQ(app.GetMIRCMessage(nullptr, nullptr, nullptr), 0);
    }

    // An IC without RC trimming reports nothing of the one before.
    ASSERT_EQ(app.InitialAreaInfo("RCPLAIN", 0, 0, 0, ""), 1);
    auto expectSilent = [&] {
        EXPECT_EQ(app.GetTrimType(&type), 0);
        EXPECT_EQ(type, 0);
        // Not shown, and the outputs cleared rather than left as they were.
        const TrimMessage cleared{.shown = 0, .kind = 0, .freq = 0, .mhz = 0};
        EXPECT_TRUE(MessageIs(app, &CLathomApp::GetIRCMessage, cleared));
        EXPECT_TRUE(MessageIs(app, &CLathomApp::GetLIRCMessage, {.shown = 0, .freq = 0}));
        EXPECT_TRUE(MessageIs(app, &CLathomApp::GetMIRCMessage, cleared));
    };
    expectSilent();
    Areas a;
    GetAreas(app, a, call);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(a.rc, nullptr);
    expectSilent();
}

TEST_F(RcArea, OldDriverTakesRToleranceFromConfig) {
    ProgramDir old;
    old.AddDriver("DriverMCU_1_1.DRV", RcDriver(0));
    old.AddFile("Config.ini", "[RToleranceAdjust]\nDefault=0x00050003\n");
    app.SetHostFolder(old.Path());
    ASSERT_EQ(app.InitialAreaInfo("RCEXT", 0, 0, 0, ""), 1);
    Areas a;
    GetAreas(app, a, call);
    ASSERT_EQ(a.result, 1);
    // Count 32,000,000: R per mille 3 (the low half), R extension 5 (the high half);
    // the C tolerances stay the description's.
    EXPECT_EQ(Rc(RcField("R_Tolerance")), 96'000u & 0xFFFF);
    EXPECT_EQ(Rc(RcField("R_EXT_Tolerance")), 1'600u);
    EXPECT_EQ(Rc(RcField("C_Tolerance")), 960'000u & 0xFFFF);
    EXPECT_EQ(Rc(RcField("C_EXT_Tolerance")), 12'800u);

    // The MIRC's R tolerance is replaced the same way: count 48,000,000, per mille.
    ASSERT_EQ(app.InitialAreaInfo("RCMIRC", 0, 0, 0, ""), 1);
    Areas m;
    GetAreas(app, m, call);
    ASSERT_EQ(m.result, 1);
    ASSERT_EQ(app.GetMIRCMessage(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Rc(RcField("MIRC_R_Tolerance")), 144'000u & 0xFFFF);
    EXPECT_EQ(Rc(RcField("MIRC_C_Tolerance")), 1'440'000u & 0xFFFF);

    // A current driver keeps the description's tolerances.
    app.SetHostFolder(dir.Path());
    ASSERT_EQ(app.InitialAreaInfo("RCEXT", 0, 0, 0, ""), 1);
    Areas b;
    GetAreas(app, b, call);
    ASSERT_EQ(b.result, 1);
    EXPECT_EQ(Rc(RcField("R_Tolerance")), 640'000u & 0xFFFF);
    EXPECT_EQ(Rc(RcField("R_EXT_Tolerance")), 9'600u);
}

// The RC-trimmed ICs of the shipped driver, read from the program folder.
class ShippedRc : public ::testing::Test {
protected:
    void SetUp() override {
        // The build always puts the shipped driver in the program folder.
        const char* bin = std::getenv("QUILLON_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "QUILLON_BIN_DIR names no program folder";
        ASSERT_FALSE(platform::GlobNoCase(bin, "DriverMCU_*.DRV").empty())
            << "no driver in the program folder";
        app.SetHostFolder(bin);
        call.writerType = writer::WRITER_OSTREL_PLUS;
    }
    std::uint32_t Rc(std::size_t field) const { return app.Area().GetRcValue(field, 0); }
    CLathomApp app;
    AreaCall call;
};

TEST_F(ShippedRc, EveryRcIcThroughGetAreaData) {
    // Each RC-trimmed IC of the shipped driver, on a writer without (type 0) and with
    // a speed class: the RC area goes out whole with valid group sums, and the
    // messages tell which oscillators are trimmed. Frequencies of 0 are not checked.
    struct Case {
        const char* ic;
        ULONG writer;
        std::size_t word;
        WORD value;
        int irc, mirc, trimType;
        float ircMHz, lircKHz;
    };
    const Case cases[] = {
        {"QZ12S5", writer::WRITER_OSTREL, 1, 0x00, 1, 0, 1, 0, 0},
        {"QZ12S6", writer::WRITER_OSTREL, 1, 0x00, 1, 0, 3, 0, 0},
        {"QZ12S6", writer::WRITER_OSTREL_PLUS, 1, 0x08, 1, 0, 3, 12.0f,
         32.768f}, // HIRC and LIRC, divider selected
        {"QZ30G3", writer::WRITER_OSTREL, 6, 0x01, 1, 1, 5, 0, 0},
        {"QZ30G3", writer::WRITER_OSTREL_PLUS, 6, 0x01, 1, 1, 5, 0, 0}, // the MIRC runs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ic << " on writer type " << c.writer);
        ASSERT_EQ(app.InitialAreaInfo(c.ic, 0, 0, 0, ""), 1);
        call.writerType = c.writer;
        call.option.assign(32, 0);
        call.option[c.word] = c.value;
        Areas a;
        GetAreas(app, a, call);
        ASSERT_EQ(a.result, 1);
        ASSERT_EQ(a.rcLen, layout::kRcChipSize);
        EXPECT_TRUE(RcGroupSumsValid(std::span<const std::uint8_t>(a.rc, a.rcLen)));
        EXPECT_EQ(app.GetMIRCMessage(nullptr, nullptr, nullptr), c.mirc);
        EXPECT_EQ(app.GetTrimType(nullptr), c.trimType);
        EXPECT_TRUE(MessageIs(app, &CLathomApp::GetIRCMessage,
                              c.ircMHz != 0 ? TrimMessage{.shown = c.irc, .freq = c.ircMHz, .mhz = 1}
                                            : TrimMessage{.shown = c.irc}));
        if (c.lircKHz != 0) {
            EXPECT_TRUE(MessageIs(app, &CLathomApp::GetLIRCMessage, {.freq = c.lircKHz, .mhz = 0}));
        }
    }
}

TEST_F(ShippedRc, HighAndLowSpeedWithDividerSelection) {
    ASSERT_EQ(app.InitialAreaInfo("QZ12S6", 0, 0, 0, ""), 1);
    call.option[1] = 0x08;
    Areas a;
    GetAreas(app, a, call);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(Rc(RcField("HIRCDividerSelectValue")), 0x10u);
    EXPECT_EQ(Rc(RcField("DividerSelectAddr")), 0x1Au);
    EXPECT_NE(Rc(RcField("LIRCCount")), 0u);
}

TEST_F(ShippedRc, OscillatorCorrectedByName) {
    ASSERT_EQ(app.InitialAreaInfo("QZ12S5", 0, 0, 0, ""), 1);
    call.option[1] = 0x08;
    Areas a;
    GetAreas(app, a, call);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(app.GetIRCMessage(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Rc(RcField("OSCValue")), 0u);
}

TEST_F(ShippedRc, NoRcAreaNoTrimmingMessage) {
    // Only QZ62D2's second body describes an RC trim. Its data is computed, but the RC
    // area goes out only for a body with RC data, so nothing reaches the writer; the
    // caller, which shows a message for each trimmed kind whose getter answers non-zero,
    // must not be told that the writer trims.
    ASSERT_EQ(app.InitialAreaInfo("QZ62D2", 0, 0, 0, ""), 1);
    ASSERT_TRUE(app.Area().HasChip(1));
    Areas a;
    GetAreas(app, a, call);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(a.rc, nullptr);
    EXPECT_EQ(a.rcLen, 0u);
    EXPECT_EQ(app.Area().GetSetting(kSetHasRcData, 1), 1u);
    EXPECT_EQ(app.GetIRCMessage(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(app.GetLIRCMessage(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(app.GetMIRCMessage(nullptr, nullptr, nullptr), 0);
}

TEST_F(ShippedRc, MiddleSpeedOnAPageBufferIc) {
    ASSERT_EQ(app.InitialAreaInfo("QZ30G3", 0, 0, 0, ""), 1);
    ASSERT_EQ(app.Area().Trims().size(), 1u);
    call.option[6] = 0x01; // the MIRC runs
    Areas a;
    GetAreas(app, a, call);
    ASSERT_EQ(a.result, 1);
    EXPECT_TRUE(MessageIs(app, &CLathomApp::GetMIRCMessage, {.freq = 4.0f}));
    // 48,000,000 is left whole until the caller allows dividing it.
    EXPECT_EQ(Rc(RcField("R_Count")), 48'000'000u & 0xFFFF);
    ASSERT_EQ(app.ModifyInfo("RCOUNTDIVIDER=1", 0), 1);
    Areas b;
    GetAreas(app, b, call);
    ASSERT_EQ(b.result, 1);
    EXPECT_EQ(Rc(RcField("R_Count")), 4'000'000u & 0xFFFF);
    EXPECT_EQ(app.Area().GetDdfValue(*CAreaInfo::DdfIndex("BodyPropertyFlag"), 0) & 0x80, 0x80u);
    EXPECT_EQ(Rc(RcField("MIRC_R_Count")), 4'000'000u & 0xFFFF);
    EXPECT_TRUE(RcGroupSumsValid(std::span<const std::uint8_t>(b.rc, b.rcLen)));
}

} // namespace
} // namespace lathom::test
