// RC trim sections and the calibration data computed from the option words.
#include "LathomTestUtil.h"

#include "lathom/Errors.h"

namespace lathom::test {
namespace {

using namespace layout;

class Rc : public ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
    }
    std::uint32_t RcField(std::string_view name, unsigned chip = 0) const {
        return app.Area().GetRcValue(*CAreaInfo::RcIndex(name), chip);
    }
    // One HIRC group at reference frequency f, selected by option word 0 = 0.
    void OneGroup(std::uint32_t f, std::uint32_t x, std::uint32_t t) {
        CAreaInfo& a = app.Area();
        a.SetText(4, "0", 0);
        a.SetText(5, "0," + std::to_string(f) + ",20,20,0x03.0xFF,0x04.0x0F", 0);
        a.SetSetting(2, x, 0);
        a.SetSetting(3, t, 0);
        a.SetSetting(kSetHasRc, 1, 0);
    }
    WORD words[32] = {};
};

TEST_F(Rc, TrimRcSection) {
    struct Case {
        const char* text;
        std::uint32_t protect, base, flag;
    };
    const Case cases[] = {
        {"0x01.0x18{0,8},0x02.0x07{0},2,8000000,300,0,0,1,2,3,4,0x05.0x01,0x06.0x02,0,0,0", 0x140, 0x120,
         0x0D},
        {"0x01.0x18{0,8},0x02.0x07{0},5,8000000,300,0,0,1,2,3,4,0x05.0x01,0x06.0x02,0,0,0", 0, 0x180, 0x0C},
        {"0x01.0xFF{0,8},0x02.0x07{0},1,8000000,300,0,0,1,2,3,4,0x05.0x01,0x06.0x02,0,0,4", 0x140, 0x120,
         0x01},
        {"0x01.0x18{0,8},0x02.0x07{0},3,8000000,300,0,0,1,2,3,4,0x05.0x01,0x06.0x02,0,0,0", 0, 0x180, 0x1C},
    };
    for (const Case& c : cases) {
        app.Area().ResetAreas();
        ASSERT_EQ(app.ParseTrimRC(c.text, 0x100, 64, 0), kOk);
        EXPECT_EQ(RcField("CalibrationProtectAddr"), c.protect) << c.text;
        EXPECT_EQ(app.Area().GetSetting(7, 0), c.base) << c.text;
        EXPECT_EQ(RcField("OSCAddr"), c.base + 1) << c.text;
        EXPECT_EQ(RcField("RCFreqAddr"), c.base + 2) << c.text;
        EXPECT_EQ(RcField("CalibrationFlag"), c.flag) << c.text;
        EXPECT_EQ(app.Area().GetSetting(kSetHasRc, 0), 1u);
        EXPECT_EQ(RcField("NewFormatTag"), 0x5Au);
    }
    // The last case declared an LIRC (bit 2 of the RC kinds): trim type 3.
    EXPECT_EQ(app.RcMessages().trimType, 0);
    app.Area().ResetAreas();
    ASSERT_EQ(app.ParseTrimRC(cases[2].text, 0x100, 64, 0), kOk);
    EXPECT_EQ(app.RcMessages().trimType, 3);
    EXPECT_EQ(app.Area().GetSetting(kSetRcKinds, 0), 4u);
    for (unsigned code = 8; code <= 11; ++code)
        EXPECT_EQ(app.Area().GetSetting(code, 0), code - 7);
    EXPECT_EQ(app.Area().GetSetting(12, 0), 5u);
    EXPECT_EQ(app.Area().GetSetting(13, 0), 1u);
    EXPECT_EQ(RcField("2_TrimVDDAddr"), 6u);
    EXPECT_EQ(RcField("2_TrimVDDMask"), 2u);
    EXPECT_EQ(app.Area().GetText(4, 0), "0,8");

    // A divider selection after the frequency, and trim voltages after the second VDD bit.
    app.Area().ResetAreas();
    ASSERT_EQ(
        app.ParseTrimRC("0x01.0x18{0},0x02.0x07{0},2,8000000{0x1A.0x30,0x10},300,0,0,10,10,20,20,0x05.0x01,"
                        "0x05.0x02{2.7,3.3},7,8,5",
                        0x100, 64, 0),
        kOk);
    EXPECT_EQ(app.Area().GetSetting(2, 0), 8000000u);
    EXPECT_EQ(RcField("DividerSelectAddr"), 0x1Au);
    EXPECT_EQ(RcField("DividerSelectMask"), 0x30u);
    EXPECT_EQ(RcField("HIRCDividerSelectValue"), 0x10u);
    EXPECT_EQ(app.Area().GetSetting(3, 0), 300u);
    EXPECT_EQ(RcField("2_TrimVDDMask"), 2u);
    EXPECT_EQ(app.Area().GetSetting(20, 0), 7u);
    EXPECT_EQ(app.Area().GetSetting(21, 0), 8u);
    EXPECT_EQ(app.Area().GetSetting(kSetRcKinds, 0), 5u);
}

TEST_F(Rc, MiddleSpeedAndTemperatureSections) {
    ASSERT_EQ(app.ParseTrimRC("0x01.0x18{0},0x02.0x07{0},2,8000000,300,0,0,1,1,2,2,0x05.0x01,0x05.0x02,0,0,0",
                              0x100, 64, 0),
              kOk);
    ASSERT_EQ(
        app.ParseTrimMIRC("0x06.0x03{0x01},0x07.0x0F{0,4000000,20,20,0x08.0xFF,0x09.0x00},5,4000000,10,11,20,"
                          "21,0x05.0x04,0x05.0x08,0x0A,0x01,0x02",
                          0x100, 64, 0),
        kOk);
    EXPECT_EQ(app.Area().GetSetting(7, 0), 0x180u); // the MIRC base wins
    EXPECT_EQ(RcField("MIRCOSCAddr"), 0x186u);
    EXPECT_EQ(app.Area().GetSetting(33, 0), 4000000u);
    EXPECT_EQ(app.Area().GetSetting(35, 0), 10u);
    EXPECT_EQ(app.Area().GetSetting(38, 0), 21u);
    EXPECT_EQ(app.Area().GetSetting(39, 0), 5u);
    EXPECT_EQ(app.Area().GetSetting(40, 0), 4u);
    EXPECT_EQ(RcField("MIRCModeAddr"), 0x0Au);
    EXPECT_EQ(RcField("MIRCModeMask"), 1u);
    EXPECT_EQ(app.Area().GetSetting(42, 0), 2u);
    EXPECT_EQ(RcField("MIRCFlag"), 1u);
    EXPECT_EQ(app.Area().GetSetting(41, 0), 1u);

    ASSERT_EQ(app.ParseTrimTemperature("0x12.0x0F{}{}{},x", 0), kOk);
    ASSERT_EQ(app.Area().Trims().size(), 1u);
    const TrimEntry& e = app.Area().Trims()[0];
    EXPECT_EQ(e.wordIndex, 0x12);
    EXPECT_EQ(e.mask, 0x0F);
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.addresses, "");
    EXPECT_EQ(e.pairs, "");
    EXPECT_EQ(e.bytes, "x");
}

TEST_F(Rc, LargeCountsAndPageBuffers) {
    struct Case {
        const char* name;
        std::uint32_t x; // with writer type 1 and F 48 MHz the count is x
        bool pageBuffer, divider;
        int trimType;
        std::uint32_t count, bit1, bit7, version;
    };
    // The version starts at 0x10: 0x12 marks a division by 4 outside the G3 rule,
    // or a page buffer without the divider setting.
    const Case cases[] = {
        {"QZCLEAN", 0x9000, false, false, 0, 0x9000, 0x02, 0, 0x10},
        {"QZCLEAN", 0x9000, true, true, 0, 0x2400, 0x02, 0x80, 0x12},
        {"QZCLEAN", 0x9000, true, false, 0, 0x9000, 0x02, 0, 0x12},
        {"QZCLEAN", 0x4000, true, true, 0, 0x4000, 0, 0, 0x10}, // not large: nothing divided or marked
        {"QZ30G3", 0x18000, true, true, 0, 0x6000, 0x02, 0x80, 0x10},
        {"QZ30G3", 0x30000, true, true, 0, 0x4000, 0x02, 0x80, 0x10},
        {"QZ30G3", 0x30000, true, true, 3, 0xC000, 0x02, 0x80, 0x12}, // both oscillators: as other ICs
        {"QZCLEAN", 0x10000, false, false, 0, 0x10000, 0, 0, 0x10},   // bit 15 clear: not large for other ICs
    };
    for (const Case& c : cases) {
        OneGroup(48000000, c.x, 0);
        app.Area().SetText(kTextBodyName, c.name, 0);
        app.RcMessages().trimType = c.trimType;
        app.Area().SetDdfValue(*CAreaInfo::DdfIndex("DataPagebufferSize"), c.pageBuffer ? 32 : 0, 0);
        app.Area().SetSetting(22, c.divider ? 1 : 0, 0);
        app.Area().SetDdfValue(*CAreaInfo::DdfIndex("BodyPropertyFlag"), 0, 0);
        app.Area().SetDdfValue(kVersion, 0x10, 0);
        ASSERT_EQ(app.BuildRCData(words, sizeof words, 1, 0), kOk) << c.x;
        EXPECT_EQ(RcField("R_Count"), c.count & 0xFFFF) << c.name << " " << c.x;
        const std::uint32_t flag = app.Area().GetDdfValue(*CAreaInfo::DdfIndex("BodyPropertyFlag"), 0);
        EXPECT_EQ(flag & 0x02, c.bit1) << c.name << " " << c.x;
        EXPECT_EQ(flag & 0x80, c.bit7) << c.name << " " << c.x;
        EXPECT_EQ(app.Area().GetDdfValue(kVersion, 0), c.version) << c.name << " " << c.x;
    }
}

TEST_F(Rc, SelectionsFromTheOptionWords) {
    CAreaInfo& a = app.Area();
    ASSERT_EQ(
        app.ParseTrimRC("0x01.0x18{0x00,0x08},0x02.0x07{0,8000000,20,20,0x03.0xFF,0x04.0x0F,1,4000000,20,20,"
                        "0x03.0xFF,0x04.0x0F},2,8000000,300,0,0,10,11,20,21,0x05.0x01,0x05.0x02,0,0,0",
                        0x8000, 64, 0),
        kOk);
    // An oscillator the description does not calibrate: no RC data, message code 0.
    words[1] = 0x10;
    EXPECT_EQ(app.BuildRCData(words, sizeof words, 0, 0), kOk);
    EXPECT_EQ(app.RcMessages().hircCode, 0);
    EXPECT_EQ(a.GetSetting(kSetHasRcData, 0), 0u);

    // Frequency group 1 (4 MHz) with the VDD bit set.
    words[1] = 0x08;
    words[2] = 0x01;
    words[5] = 0x01;
    ASSERT_EQ(app.BuildRCData(words, sizeof words, 0, 0), kOk);
    EXPECT_EQ(app.RcMessages().hircCode, 1);
    EXPECT_EQ(RcField("OSCValue"), 0x08u);
    EXPECT_EQ(RcField("RCFreqValue"), 1u);
    EXPECT_EQ(a.GetSetting(kSetRefFrequency, 0), 4000000u);
    EXPECT_EQ(RcField("R_ProgramAddr"), 0x8003u);
    EXPECT_EQ(RcField("R_ProgramSize"), 8u);
    EXPECT_EQ(RcField("C_ProgramAddr"), 0x8004u);
    EXPECT_EQ(RcField("C_ProgramSize"), 4u);
    EXPECT_EQ(RcField("R_CalibrationAddr"), 0x8020u + 0x03);
    EXPECT_EQ(RcField("FreqReadyTime"), 20u);
    EXPECT_EQ(RcField("FreqReadyTime2"), 21u);
    EXPECT_EQ(RcField("CalibrationFlag") & 0x80, 0x80u);
    EXPECT_EQ(RcField("TrimRCVDD"), 0x0300u);
    EXPECT_EQ(RcField("Length"), 52u);
    EXPECT_EQ(a.GetSetting(kSetHasRcData, 0), 1u);
    EXPECT_TRUE(MessageIs(app, &CLathomApp::GetIRCMessage, {.kind = 3, .freq = 4.0f, .mhz = 1}));
    BYTE type = 0;
    EXPECT_EQ(app.GetTrimType(&type), 1);

    // A frequency selection no group names.
    words[2] = 0x05;
    EXPECT_EQ(app.BuildRCData(words, sizeof words, 0, 0), kBadIrcValue);
    // An index beyond the option words.
    words[2] = 0;
    EXPECT_EQ(app.BuildRCData(words, 2, 0, 0), kBadTrimRc);
    // No option data: nothing computed, success.
    EXPECT_EQ(app.BuildRCData(nullptr, 0, 0, 0), kOk);
}

TEST_F(Rc, NamedCorrectionAndFrequencyAddressFF) {
    CAreaInfo& a = app.Area();
    OneGroup(8000000, 1, 100);
    a.SetText(4, "0x08", 0);
    a.SetText(kTextBodyName, "QZ12S5", 0);
    a.SetRcValue(*CAreaInfo::RcIndex("OSCAddr"), 1, 0);
    a.SetRcValue(*CAreaInfo::RcIndex("OSCMask"), 0x18, 0);
    a.SetRcValue(*CAreaInfo::RcIndex("RCFreqAddr"), 0xFF, 0);
    words[1] = 0x08;
    ASSERT_EQ(app.BuildRCData(words, sizeof words, 0, 0), kOk);
    EXPECT_EQ(RcField("OSCValue"), 0u);
    // An address of 0xFF is not "any group": it selects by option word 31 (0 here),
    // which names the first group.
    EXPECT_EQ(a.GetSetting(kSetRefFrequency, 0), 8000000u);
}

TEST_F(Rc, TrimmedFixtureIcReportsItsSelection) {
    // QZTRIM's frequency list names a group without a reference frequency: no count
    // can be formed from it, so the selection is refused rather than divided by zero.
    ASSERT_EQ(app.InitialAreaInfo("QZTRIM", 0, 0, 0, ""), 1);
    EXPECT_EQ(app.Area().GetSetting(kSetHasRc, 0), 1u);
    AreaCall call;
    call.showErrors = 1;
    BoxRecorder rec;
    Areas untrimmed;
    GetAreas(app, untrimmed, call); // oscillator selection 0 is not calibrated
    ASSERT_EQ(untrimmed.result, 1);
    EXPECT_EQ(app.GetIRCMessage(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(untrimmed.rc, nullptr);
    rec.texts.clear();
    call.option[2] = 0x01;
    Areas trimmed;
    GetAreas(app, trimmed, call);
    EXPECT_EQ(trimmed.result, 0);
    EXPECT_EQ(rec.texts, std::vector<std::string>{
                             "Lathom_ERR_0018: Not supported IRC value in Trim_RC section(Body: QZTRIM)"});
}

} // namespace
} // namespace lathom::test
