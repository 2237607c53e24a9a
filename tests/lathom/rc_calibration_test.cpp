// RC calibration data computed from the option words: the reference-count
// arithmetic case by case, then the whole computation on a described chip.
#include "LathomTestUtil.h"

#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/RcArea.h"
#include "lathom/RcCalibration.h"
#include "lathom/RcTrimSections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lathom {
namespace {

using test::MessageIs;
using test::TrimMessage;

TEST(ReferenceCount, CountTable) {
    struct Case {
        ULONG writer;
        std::uint32_t x, t, f;
        int code;
        std::uint64_t count;
        std::uint16_t timer;
    };
    const Case cases[] = {
        // Fast writers count in a 48 MHz window; 8e6 x 48e6 passes 32 bits on the way.
        {1, 8'000'000, 300, 12'000'000, kOk, 32'000'000, 0},
        {1, 8'000'000, 0, 12'000'000, kOk, 32'000'000, 0},
        {3, 8'000'000, 0, 12'000'000, kOk, 32'000'000, 0},
        {5, 16'000'000, 0, 48'000'000, kOk, 16'000'000, 0},
        {1, 1, 0, 48'000'000, kOk, 1, 0},
        {1, 0xFFFFFFFF, 0, 1, kOk, 0xFFFFFFFFull * 48'000'000, 0},
        // X = 1: T scaled by whole multiples of 4 MHz, count rounded up, timer by T's range.
        {0, 1, 300, 8'000'000, kOk, 4800, 0xFD04},
        {0, 1, 100, 1'000'000, kOk, 100, 0xFF04},
        {0, 1, 256, 1'000'000, kOk, 256, 0xFF04},
        {0, 1, 257, 1'000'000, kOk, 257, 0xFE04},
        {0, 1, 512, 1'000'000, kOk, 512, 0xFE04},
        {0, 1, 768, 1'000'000, kOk, 768, 0xFD04},
        {0, 1, 769, 1'000'000, kOk, 769, 0xFC04},
        {0, 1, 1000, 1'000'000, kOk, 1000, 0xFC04},
        {0, 1, 3, 1'500'000, kOk, 5, 0xFF04},     // 4.5 rounds up
        {2, 1, 100, 7'999'999, kOk, 800, 0xFF04}, // 7999999/4e6 = 1: not scaled
        // Other X: ceil(T x X x 3e6 / F), timer 0xFFFF - T.
        {0, 2, 100, 4'000'000, kOk, 150, 0xFF9B},
        {0, 3, 1, 7, kOk, 1'285'715, 0xFFFE},
        {0, 2, 0xFFFF, 1'000'000, kOk, 393'210, 0x0000},
        {0, 8'000'000, 300, 12'000'000, kOk, 1'800'000'000, 0xFC7B}, // T 900
        // A timer the writer cannot hold, and counts beyond 64 bits, are refused.
        {0, 2, 0x10000, 1'000'000, kBadTrimRc, 0, 0},
        {0, 2, 20000, 16'000'000, kBadTrimRc, 0, 0}, // T 80000
        {0, 1, 0xFFFFFFFF, 0xFFFFFFFF, kBadTrimRc, 0, 0},
        // A reference of 0 Hz matches no usable group.
        {0, 2, 100, 0, kBadIrcValue, 0, 0},
        {1, 8'000'000, 0, 0, kBadIrcValue, 0, 0},
        {0, 1, 100, 0, kBadIrcValue, 0, 0},
        {0, 1, 0, 0, kBadIrcValue, 0, 0}, // no division by zero either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "writer " << c.writer << " x " << c.x << " t " << c.t << " f " << c.f);
        RcCount r;
        ASSERT_EQ(ComputeReferenceCount(c.writer, c.x, c.t, c.f, r), c.code);
        if (c.code != kOk)
            continue;
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.timer, c.timer);
    }
}

TEST(ReferenceCount, UntimedCountTakesAnyTimerValue) {
    RcCount r;
    EXPECT_EQ(ComputeReferenceCount(0, 2, 0x10000, 1'000'000, r, false), kOk);
    EXPECT_EQ(r.count, 393'216u);
}

TEST(ReferenceCount, ToleranceRoundsUpAndRefusesOverflow) {
    std::uint64_t t = 0;
    ASSERT_TRUE(ScaleTolerance(20, 4800, 1000, t));
    EXPECT_EQ(t, 96u);
    ASSERT_TRUE(ScaleTolerance(3, 4801, 1000, t));
    EXPECT_EQ(t, 15u);
    // Tolerances are 16-bit numbers.
    ASSERT_TRUE(ScaleTolerance(0x10001, 1000, 1000, t));
    EXPECT_EQ(t, 1u);
    EXPECT_FALSE(ScaleTolerance(0xFFFF, 1ull << 50, 1000, t));
}

// A chip with its option area at 0x8000 (32 words) described by a Trim_RC text.
class Calibration : public ::testing::Test {
protected:
    void SetUp() override { Reset("QZRC"); }
    void Reset(const std::string& name) {
        app = CLathomApp();
        app.Area().ResetAreas();
        app.Area().SetSetting(kSetOptionChipAddr, 0x8000, 0);
        app.Area().SetText(kTextBodyName, name, 0);
        option.assign(32, 0);
    }
    void Describe(const std::string& groups = kGroups, const std::string& osc = "0x02.0xFF{1,2}") {
        ASSERT_EQ(app.ParseTrimRC(osc + ",0x03.0x70{" + groups +
                                      "},2,8000000,300,0,0,10,11,12,13,0x06.0x80,"
                                      "0x07.0x40,0,0,0",
                                  0x8000, 64, 0),
                  1);
    }
    int Build(ULONG writer = 1) {
        return app.BuildRCData(option.data(), static_cast<WORD>(option.size() * 2), writer, 0);
    }
    std::uint32_t Rc(std::size_t field) const { return app.Area().GetRcValue(field, 0); }
    std::uint32_t Setting(unsigned code) const { return app.Area().GetSetting(code, 0); }
    std::uint32_t Ddf(std::string_view name) const {
        return app.Area().GetDdfValue(*CAreaInfo::DdfIndex(name), 0);
    }
    void SetDdf(std::string_view name, std::uint32_t v) {
        app.Area().SetDdfValue(*CAreaInfo::DdfIndex(name), v, 0);
    }

    static inline const std::string kGroups = "0x10,12000000,20,30,0x04.0x1F,0x05.0x0F,"
                                              "0x20,4000000,20,20,0x04.0x1C,0x00.0x00,"
                                              "0x30,0,20,20,0x04.0x1F,0x00.0x00,"
                                              "0x40,48000000,20,20,0x04.0x1F,0x05.0x0F,"
                                              "0x50,500000,20,20,0x04.0x1F,0x05.0x0F";
    CLathomApp app;
    std::vector<WORD> option;
};

TEST_F(Calibration, HighSpeedOscillatorOnAFastWriter) {
    Describe();
    option[2] = 1;    // oscillator 1
    option[3] = 0x10; // 12 MHz group
    ASSERT_EQ(Build(1), kOk);
    EXPECT_EQ(Rc(RcField("OSCValue")), 1u);
    EXPECT_EQ(Rc(RcField("RCFreqValue")), 0x10u);
    EXPECT_EQ(Setting(kSetRefFrequency), 12'000'000u);
    // Trimmed bits: program addresses in the chip, calibration addresses after the base.
    EXPECT_EQ(Rc(RcField("R_ProgramAddr")), 0x8004u);
    EXPECT_EQ(Rc(RcField("R_ProgramSize")), 5u);
    EXPECT_EQ(Rc(RcField("R_CalibrationAddr")), 0x8024u);
    EXPECT_EQ(Rc(RcField("R_CalibrationSize")), 5u);
    EXPECT_EQ(Rc(RcField("C_ProgramAddr")), 0x8005u);
    EXPECT_EQ(Rc(RcField("C_CalibrationAddr")), 0x8025u);
    EXPECT_EQ(Rc(RcField("C_ProgramSize")), 4u);
    // 32,000,000 (0x1E84800) is written cut to its two bytes.
    EXPECT_EQ(Rc(RcField("R_Count")), 0x4800u);
    EXPECT_EQ(Rc(RcField("C_Count")), 0x4800u);
    EXPECT_EQ(Rc(RcField("IRCTimer")), 0u);
    EXPECT_EQ(Rc(RcField("R_Tolerance")), 640'000u & 0xFFFF);
    EXPECT_EQ(Rc(RcField("C_Tolerance")), 960'000u & 0xFFFF);
    EXPECT_EQ(Ddf("BodyPropertyFlag") & 0x02, 0u);
    // Without the VDD bit: the first ready times, trimmed at 5.0 V.
    EXPECT_EQ(Rc(RcField("FreqReadyTime")), 10u);
    EXPECT_EQ(Rc(RcField("FreqReadyTime2")), 11u);
    EXPECT_EQ(Rc(RcField("CalibrationFlag")), 0x09u);
    EXPECT_EQ(Rc(RcField("TrimRCVDD")), 0x0500u);
    EXPECT_EQ(Rc(RcField("Length")), 52u);
    EXPECT_EQ(Rc(RcField("NewFormatSize")), 11u);
    EXPECT_EQ(Rc(RcField("MIRCLength")), 59u);
    EXPECT_EQ(Rc(RcField("RCDataCount")), 0u);
    EXPECT_EQ(Setting(kSetHasRcData), 1u);

    EXPECT_TRUE(MessageIs(app, &CLathomApp::GetIRCMessage, {.kind = 5, .freq = 12.0f, .mhz = 1}));
    EXPECT_EQ(app.GetTrimType(nullptr), 1);
}

TEST_F(Calibration, VddBitSelectsTheOtherReadyTimesAndVoltage) {
    Describe();
    option[2] = 2;
    option[3] = 0x10;
    option[6] = 0x80;
    ASSERT_EQ(Build(), kOk);
    EXPECT_EQ(Rc(RcField("FreqReadyTime")), 12u);
    EXPECT_EQ(Rc(RcField("FreqReadyTime2")), 13u);
    EXPECT_EQ(Rc(RcField("CalibrationFlag")), 0x89u);
    EXPECT_EQ(Rc(RcField("TrimRCVDD")), 0x0300u);
    EXPECT_EQ(app.RcMessages().hircKind, 3);
    // A voltage set from outside stays.
    app.Area().SetRcValue(RcField("TrimRCVDD"), 0x0201, 0);
    ASSERT_EQ(Build(), kOk);
    EXPECT_EQ(Rc(RcField("TrimRCVDD")), 0x0201u);
}

TEST_F(Calibration, SlowWriterCountsWithATimer) {
    Describe();
    app.Area().SetSetting(kSetHircFrequency, 2, 0);
    app.Area().SetSetting(kSetHircTimer, 100, 0);
    option[2] = 1;
    option[3] = 0x20; // 4 MHz, no C trim
    ASSERT_EQ(Build(0), kOk);
    EXPECT_EQ(Rc(RcField("R_Count")), 150u);
    EXPECT_EQ(Rc(RcField("IRCTimer")), 0xFF9Bu);
    EXPECT_EQ(Rc(RcField("R_Tolerance")), 3u); // ceil(20 x 150 / 1000)
    EXPECT_EQ(Rc(RcField("R_ProgramShift")), 2u);
    EXPECT_EQ(Rc(RcField("R_ProgramSize")), 3u);
    EXPECT_EQ(Rc(RcField("C_ProgramAddr")), 0u);
    EXPECT_EQ(Rc(RcField("C_CalibrationAddr")), 0u);
}

TEST_F(Calibration, ExtensionGroupOfTheSameSelection) {
    Describe();
    app.Area().SetText(kTextHighSpeedRc, "0x20,0,1,1,0x0C.0x0F,0x0D.0xF0,0x10,0,30,40,0x0A.0x0F,0x0B.0xF0",
                       0);
    option[2] = 1;
    option[3] = 0x10;
    ASSERT_EQ(Build(1), kOk);
    EXPECT_EQ(Rc(RcField("R_EXT_ProgramAddr")), 0x800Au);
    EXPECT_EQ(Rc(RcField("R_EXT_CalibrationAddr")), 0x802Au);
    EXPECT_EQ(Rc(RcField("C_EXT_ProgramAddr")), 0x800Bu);
    EXPECT_EQ(Rc(RcField("C_EXT_ProgramShift")), 4u);
    EXPECT_EQ(Rc(RcField("C_EXT_CalibrationSize")), 4u);
    EXPECT_EQ(Rc(RcField("R_EXT_Tolerance")), 9600u);  // ceil(30 x 32e6 / 100000)
    EXPECT_EQ(Rc(RcField("C_EXT_Tolerance")), 12800u); // ceil(40 x 32e6 / 100000)
}

TEST_F(Calibration, SelectionsAndErrors) {
    struct Case {
        const char* what;
        WORD osc, freq;
        int code;
        int message;
        std::uint32_t hasRcData;
    };
    const Case cases[] = {
        {"oscillator the description does not calibrate", 3, 0x10, kOk, 0, 0},
        {"frequency selection not in the list", 1, 0x60, kBadIrcValue, 1, 0},
        {"reference frequency 0", 1, 0x30, kBadIrcValue, 1, 0},
        {"calibrated", 1, 0x10, kOk, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset("QZRC");
        Describe();
        option[2] = c.osc;
        option[3] = c.freq;
        EXPECT_EQ(Build(), c.code);
        EXPECT_EQ(app.GetIRCMessage(nullptr, nullptr, nullptr), c.message);
        EXPECT_EQ(Setting(kSetHasRcData), c.hasRcData);
    }
}

TEST_F(Calibration, IndexBeyondTheOptionWords) {
    // The VDD word index is taken as written.
    ASSERT_EQ(
        app.ParseTrimRC("0x02.0xFF{1},0x03.0x70{0x10,12000000,20,20,0x04.0x1F,0x05.0x0F},2,8000000,300,0,0,"
                        "10,11,12,13,0x20.0x80,0x07.0x40,0,0,0",
                        0x8000, 64, 0),
        1);
    option[2] = 1;
    option[3] = 0x10;
    EXPECT_EQ(Build(), kBadTrimRc);
    // One byte of option data holds no word at all.
    EXPECT_EQ(app.BuildRCData(option.data(), 1, 1, 0), kBadTrimRc);
}

TEST_F(Calibration, NoOptionDataChangesNothing) {
    Describe();
    EXPECT_EQ(app.BuildRCData(option.data(), 0, 1, 0), kOk);
    EXPECT_EQ(app.BuildRCData(nullptr, 64, 1, 0), kOk);
    EXPECT_EQ(app.BuildMIRCData(option.data(), 0, 1, 0), kOk);
    EXPECT_EQ(Setting(kSetHasRcData), 0u);
    EXPECT_EQ(Rc(RcField("Length")), 0u);
}

TEST_F(Calibration, FrequencyIndexFFLetsTheFirstGroupMatch) {
    // 256 option words: frequency offset 0xFF lands on index 0xFF.
    ASSERT_EQ(app.ParseTrimRC("0x02.0xFF{1},0xFF.0x70{" + kGroups +
                                  "},2,8000000,300,0,0,10,11,12,13,0x06.0x80,0x07.0x40,0,0,0",
                              0x8000, 512, 0),
              1);
    app.Area().SetText(kTextLowSpeedRc, "0xFF.0x03,{7,32768,32000,20,0x0D.0x1F,0x0E.0x00},0x0F,0x01,0", 0);
    option.assign(256, 0);
    option[2] = 1;
    option[0xFF] = 0x20; // not looked at
    ASSERT_EQ(app.BuildRCData(option.data(), 512, 1, 0), kOk);
    EXPECT_EQ(Setting(kSetRefFrequency), 12'000'000u);
    EXPECT_EQ(Rc(RcField("R_Count")), 32'000'000u & 0xFFFF);
    EXPECT_NE(Rc(RcField("LIRCCount")), 0u);
}

TEST_F(Calibration, FrequencyAddressFFStillSelectsByItsWord) {
    // Option area at 0xF0, 30 bytes, mode 2: the calibration base is 0xFF, so the HIRC
    // frequency address (offset 0) is 0xFF; the LIRC offset is 0xFF itself. With 32
    // option words both land on word 31, which selects as any other word does.
    struct Case {
        WORD word31;
        int code;
        std::uint32_t reference;
        std::uint32_t lircValue;
        float lircKHz;
    };
    const Case cases[] = {
        {0x20, kOk, 4'000'000, 0, 32.768f},
        {0x11, kOk, 12'000'000, 1, 32.0f},
        {0x60, kBadIrcValue, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "word 31 = " << std::hex << c.word31);
        Reset("QZRC");
        ASSERT_EQ(app.ParseTrimRC("0x02.0xFF{1},0x00.0x70{" + kGroups +
                                      "},2,8000000,300,0,0,10,11,12,13,0x06.0x80,0x07.0x40,0,0,0",
                                  0xF0, 30, 0),
                  1);
        ASSERT_EQ(Rc(RcField("RCFreqAddr")), 0xFFu);
        app.Area().SetText(kTextLowSpeedRc,
                           "0xFF.0x03,{0,32768,32000,20,0x0D.0x1F,0x0E.0x00,"
                           "1,32000,32000,20,0x0D.0x1F,0x0E.0x00},0x0F,0x01,0",
                           0);
        option[1] = 1; // OSCAddr 0x101: word 1
        option[31] = c.word31;
        ASSERT_EQ(Build(1), c.code);
        if (c.code != kOk)
            continue;
        EXPECT_EQ(Rc(RcField("RCFreqValue")), c.word31 & 0x70u);
        EXPECT_EQ(Setting(kSetRefFrequency), c.reference);
        EXPECT_EQ(Rc(RcField("LIRCFreqValue")), c.lircValue);
        float freq = 0;
        app.GetLIRCMessage(nullptr, &freq, nullptr);
        EXPECT_FLOAT_EQ(freq, c.lircKHz);
    }
}

TEST_F(Calibration, NamedOscillatorCorrectionsAndFixedSelection) {
    struct Case {
        const char* name;
        const char* osc;
        std::size_t index;
        WORD value;
        std::uint32_t fixed;
        std::uint32_t expect;
    };
    const Case cases[] = {
        {"QZ12S5", "0x01.0x18{0x00,0x08}", 1, 0x08, 0, 0},
        {"QZ12S6", "0x08.0x18{0x00,0x08}", 8, 0x08, 0, 0},
        {"QZ12S6", "0x01.0x18{0x00,0x08}", 1, 0x08, 0, 0x08}, // not its index
        {"QZRC", "0x01.0x18{0x00,0x08}", 1, 0x08, 0, 0x08},
        {"QZRC", "0x01.0x18{0x08,0x10}", 1, 0x10, 1, 0x08}, // FIXEDOSCSELECTVALUE: the list's first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.osc);
        Reset(c.name);
        Describe(kGroups, c.osc);
        app.Area().SetSetting(kSetFixedOscSelect, c.fixed, 0);
        option[c.index] = c.value;
        option[3] = 0x10;
        ASSERT_EQ(Build(), kOk);
        EXPECT_EQ(app.GetIRCMessage(nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(Rc(RcField("OSCValue")), c.expect);
    }
}

TEST_F(Calibration, LargeCountsOnPageBufferWriters) {
    struct Case {
        const char* name;
        std::uint32_t pageBuffer, divider, count;
        int trimType;
        std::uint32_t written;
        bool bit1, bit7;
        std::uint32_t version;
    };
    const Case cases[] = {
        // No page buffer: never divided; bit 1 from bit 15, or from 0x8000 up for the G3 family.
        {"QZRC", 0, 1, 0x9000, 0, 0x9000, true, false, 0},
        {"QZRC", 0, 1, 0x10000, 0, 0x0000, false, false, 0},
        {"QZ30G3", 0, 1, 0x10000, 0, 0x0000, true, false, 0},
        // Page buffer and RCOUNTDIVIDER: others by 4.
        {"QZRC", 16, 1, 0x9000, 0, 0x2400, true, true, 0x12},
        {"QZRC", 16, 1, 0x30000, 0, 0xC000, false, true, 0x12},
        {"QZRC", 16, 1, 0x7FFF, 0, 0x7FFF, false, false, 0},
        // The G3 family by 12 when a quarter is still large, keeping its version;
        // trimming both oscillators it divides as the others do.
        {"QZ30G3", 16, 1, 0x18000, 0, 0x6000, true, true, 0},
        {"QZ30G3", 16, 1, 0x30000, 0, 0x4000, true, true, 0},
        {"QZ30G1", 16, 1, 0x30000, 0, 0x4000, true, true, 0},
        {"QZ30G3", 16, 1, 0x30000, 3, 0xC000, true, true, 0x12},
        // Page buffer without RCOUNTDIVIDER: format 0x12, nothing divided.
        {"QZRC", 16, 0, 0x9000, 0, 0x9000, true, false, 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " count " << std::hex << c.count << " page "
                                        << c.pageBuffer << " divider " << c.divider);
        Reset(c.name);
        Describe();
        app.RcMessages().trimType = c.trimType;
        SetDdf("DataPagebufferSize", c.pageBuffer);
        app.Area().SetSetting(kSetRCountDivider, c.divider, 0);
        app.Area().SetSetting(kSetHircFrequency, c.count, 0); // count = X on a 48 MHz reference
        option[2] = 1;
        option[3] = 0x40;
        ASSERT_EQ(Build(1), kOk);
        EXPECT_EQ(Rc(RcField("R_Count")), c.written);
        EXPECT_EQ((Ddf("BodyPropertyFlag") >> 1) & 1, c.bit1 ? 1u : 0u);
        EXPECT_EQ((Ddf("BodyPropertyFlag") >> 7) & 1, c.bit7 ? 1u : 0u);
        EXPECT_EQ(Ddf("Version"), c.version);
        // The tolerances are divided with the count.
        const std::uint64_t tol = (20ull * c.count + 999) / 1000;
        const std::uint32_t div = c.bit7 ? (c.count / c.written == 12 ? 12 : 4) : 1;
        EXPECT_EQ(Rc(RcField("R_Tolerance")), static_cast<std::uint32_t>(tol / div) & 0xFFFF);
    }
}

TEST_F(Calibration, LowSpeedOscillator) {
    Describe();
    app.Area().SetText(kTextLowSpeedRc,
                       "0x0C.0x03,{0,32768,32000,20,0x0D.0x1F,0x0E.0x0F,1,32768,"
                       "32{0x1A.0x30,0x20},20,0x0D.0x1F,0x0E.0x0F},0x0F,0x01,0",
                       0);
    app.RcMessages().trimType = 3;
    option[2] = 1;
    option[3] = 0x10;
    option[12] = 0;
    ASSERT_EQ(Build(1), kOk);
    // 32000 x 48e6 / 32768 = 46,875,000: a quarter is still large, so divided by 12.
    EXPECT_EQ(Rc(RcField("LIRCCount")), 3'906'250u & 0xFFFF);
    EXPECT_EQ((Ddf("BodyPropertyFlag2") >> 3) & 3, 2u);
    EXPECT_EQ(Rc(RcField("LIRCTolerance")), 7813u);
    EXPECT_EQ(Rc(RcField("LIRCFreqAddr")), 0x802Cu);
    EXPECT_EQ(Rc(RcField("LIRCFreqMask")), 0x03u);
    EXPECT_EQ(Rc(RcField("LIRCFreqValue")), 0u);
    EXPECT_EQ(Rc(RcField("L_ProgramAddr")), 0x800Du);
    EXPECT_EQ(Rc(RcField("L_CalibrationAddr")), 0x802Du);
    EXPECT_EQ(Rc(RcField("L_ProgramSize")), 5u);
    EXPECT_EQ(Rc(RcField("H_ProgramAddr")), 0u); // the H fields are the second chip's
    EXPECT_EQ(Rc(RcField("IRCModeAddr")), 0x800Fu);
    EXPECT_EQ(Rc(RcField("IRCModeMask")), 1u);
    EXPECT_EQ(Rc(RcField("DividerSelectAddr")), 0u);
    EXPECT_TRUE(MessageIs(app, &CLathomApp::GetLIRCMessage, {.freq = 32.768f, .mhz = 0}));
    // HIRC and LIRC both trimmed: the type stays 3, the HIRC message in MHz.
    EXPECT_EQ(app.GetTrimType(nullptr), 3);
    EXPECT_TRUE(MessageIs(app, &CLathomApp::GetIRCMessage, {.freq = 12.0f}));

    // The second group carries a divider selection for the LIRC; 46,875 is divided by 4.
    option[12] = 1;
    ASSERT_EQ(Build(1), kOk);
    EXPECT_EQ(Rc(RcField("DividerSelectAddr")), 0x1Au);
    EXPECT_EQ(Rc(RcField("LIRCDividerSelectValue")), 0x20u);
    EXPECT_EQ((Ddf("BodyPropertyFlag2") >> 3) & 3, 1u);
    EXPECT_EQ(Rc(RcField("LIRCCount")), 11'718u);
    // The LIRC's own failure does not stop the HIRC.
    option[12] = 2;
    EXPECT_EQ(Build(1), kOk);
    // Built on its own, the LIRC refuses a selection that no group names.
    EXPECT_EQ(app.BuildLIRCData("0x0C.0x03,{0,32768,32000,20,0x0D.0x1F,0x0E.0x00},0x0F,0x01,0", option.data(),
                                64, 1, 0),
              kBadIrcValue);
}

TEST_F(Calibration, MiddleSpeedOscillator) {
    Describe();
    ASSERT_EQ(
        app.ParseTrimMIRC("0x06.0x03{0x01},0x07.0x0F{0,4000000,20,30,0x08.0xFF,0x09.0x00,1,4000000,20,30,"
                          "0x08.0xF0,0x09.0x03},2,4000000,1,2,3,4,0x05.0x04,0x05.0x08,0x0A,0x01,0x02",
                          0x8000, 64, 0),
        1);
    // The MIRC base replaced the HIRC one.
    ASSERT_EQ(Setting(kSetCalibrationBase), 0x8020u);
    option[2] = 1;
    option[3] = 0x10;
    option[6] = 0x01;
    option[7] = 0x01;
    option[5] = 0x04; // the MIRC VDD bit
    ASSERT_EQ(Build(0), kOk);
    ASSERT_EQ(app.BuildMIRCData(option.data(), 64, 0, 0), kOk);
    // Every writer counts it in the 48 MHz window: 4e6 x 48e6 / 4e6.
    EXPECT_EQ(Rc(RcField("MIRC_R_Count")), 48'000'000u & 0xFFFF);
    EXPECT_EQ(Rc(RcField("MIRC_C_Count")), 48'000'000u & 0xFFFF);
    EXPECT_EQ(Rc(RcField("MIRCTimer")), 0u);
    // Bit 1 of setting 42 selects per mille.
    EXPECT_EQ(Rc(RcField("MIRC_R_Tolerance")), 960'000u & 0xFFFF);
    EXPECT_EQ(Rc(RcField("MIRC_C_Tolerance")), 1'440'000u & 0xFFFF);
    EXPECT_EQ(Rc(RcField("MIRCOSCValue")), 1u);
    EXPECT_EQ(Rc(RcField("MIRCFreqValue")), 1u);
    EXPECT_EQ(Rc(RcField("MIRC_R_ProgramAddr")), 0x8008u);
    EXPECT_EQ(Rc(RcField("MIRC_R_ProgramShift")), 4u);
    EXPECT_EQ(Rc(RcField("MIRC_C_CalibrationAddr")), 0x8029u);
    EXPECT_EQ(Rc(RcField("MIRCFreqReadyTime")), 3u);
    EXPECT_EQ(Rc(RcField("MIRCFreqReadyTime2")), 4u);
    EXPECT_EQ(Rc(RcField("MIRCCalibrationFlag")) & 0x80, 0x80u);
    EXPECT_EQ(Setting(kSetMircBuilt), 1u);
    EXPECT_TRUE(MessageIs(app, &CLathomApp::GetMIRCMessage, {.kind = 3, .freq = 4.0f, .mhz = 1}));
    EXPECT_EQ(app.GetTrimType(nullptr), 5);

    // Per ten thousand without bit 1; divided on a page-buffer writer.
    app.Area().SetSetting(kSetMircToleranceDiv, 0, 0);
    SetDdf("DataPagebufferSize", 16);
    app.Area().SetSetting(kSetRCountDivider, 1, 0);
    ASSERT_EQ(app.BuildMIRCData(option.data(), 64, 0, 0), kOk);
    EXPECT_EQ(Rc(RcField("MIRC_R_Count")), 4'000'000u & 0xFFFF);
    EXPECT_EQ(Rc(RcField("MIRC_R_Tolerance")), 96'000u / 12 & 0xFFFF);
    EXPECT_EQ((Ddf("BodyPropertyFlag3") >> 2) & 3, 2u);

    // A MIRC selected without a calibrated HIRC still makes an RC area.
    Reset("QZRC");
    Describe();
    ASSERT_EQ(
        app.ParseTrimMIRC("0x06.0x03{0x01},0x07.0x0F{1,4000000,20,30,0x08.0xF0,0x09.0x03},2,4000000,1,2,3,4,"
                          "0x05.0x04,0x05.0x08,0x0A,0x01,0x02",
                          0x8000, 64, 0),
        1);
    option[2] = 3; // no calibrated HIRC
    option[6] = 0x01;
    option[7] = 0x01;
    ASSERT_EQ(Build(0), kOk);
    EXPECT_EQ(Setting(kSetHasRcData), 0u);
    ASSERT_EQ(app.BuildMIRCData(option.data(), 64, 0, 0), kOk);
    EXPECT_EQ(Setting(kSetHasRcData), 1u);
    EXPECT_EQ(Rc(RcField("Length")), 52u);
    EXPECT_EQ(Rc(RcField("MIRCLength")), 59u);

    // An unselected MIRC says so and leaves the rest.
    option[6] = 0x02;
    EXPECT_EQ(app.BuildMIRCData(option.data(), 64, 0, 0), kOk);
    EXPECT_EQ(app.GetMIRCMessage(nullptr, nullptr, nullptr), 0);
}

TEST_F(Calibration, LowSpeedCountPerWriterType) {
    // The HIRC's three count cases with the group's reference F and the LIRC target X,
    // T from the HIRC timer setting, no timer written and none refused.
    struct Case {
        ULONG writer;
        std::uint32_t t;
        const char* group; // selection 0, F, X, tolerance
        std::uint64_t count;
        std::uint32_t divisor, flagBits; // BodyPropertyFlag2 bits 3-4
    };
    const Case cases[] = {
        {1, 0, "0,32768,32000,20", 46'875'000, 12, 0b10},
        {5, 0, "0,48000000,600,20", 600, 1, 0},
        {0, 300, "0,32768,1,20", 10, 1, 0},                // ceil(300 x 32768 / 1e6)
        {0, 300, "0,8000000,1,20", 4'800, 1, 0},           // T scaled to 600
        {0, 100, "0,4000000,2,20", 150, 1, 0},             // ceil(100 x 2 x 3e6 / 4e6)
        {0, 0x10000, "0,1000000,2,20", 393'216, 12, 0b10}, // T past the timer: untimed, fine
        {2, 40, "0,1000000,300,20", 36'000, 4, 0b01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "writer " << c.writer << " group " << c.group);
        Reset("QZRC");
        app.Area().SetSetting(kSetCalibrationBase, 0x8020, 0);
        app.Area().SetSetting(kSetHircTimer, c.t, 0);
        ASSERT_EQ(
            app.BuildLIRCData(std::string("0x0C.0x03,{") + c.group + ",0x0D.0x1F,0x0E.0x00},0x0F,0x01,0",
                              option.data(), 64, c.writer, 0),
            kOk);
        const std::uint64_t count = c.count / c.divisor;
        EXPECT_EQ(Rc(RcField("LIRCCount")), count & 0xFFFF);
        EXPECT_EQ(Rc(RcField("LIRCTolerance")), ((20 * count + 9'999) / 10'000) & 0xFFFF);
        EXPECT_EQ((Ddf("BodyPropertyFlag2") >> 3) & 3, c.flagBits);
        EXPECT_EQ(Rc(RcField("IRCTimer")), 0u);
    }
}

TEST_F(Calibration, MiddleSpeedLargeCounts) {
    // One MIRC group at 4 MHz, tolerances per ten thousand; the count is X x 12. The
    // cases run on one store, so flag bits left by a case must be cleared by the next.
    ASSERT_EQ(
        app.ParseTrimMIRC("0x06.0x03{0x01},0x07.0x0F{0,4000000,20,30,0x08.0xF0,0x09.0x03},2,4000000,1,2,3,"
                          "4,0x05.0x04,0x05.0x08,0x0A,0x01,0",
                          0x8000, 64, 0),
        1);
    option[6] = 1;
    struct Case {
        std::uint32_t x, pageBuffer, divider;
        std::uint32_t count, divisor, flagBits; // BodyPropertyFlag3 bits 2-3
    };
    const Case cases[] = {
        {12'000, 16, 1, 144'000, 12, 0b10},                              // a quarter is still large
        {3'072, 16, 1, 0x9000, 4, 0b01},    {3'072, 0, 1, 0x9000, 1, 0}, // no page buffer
        {3'072, 16, 0, 0x9000, 1, 0},                                    // division not allowed
        {2'730, 16, 1, 32'760, 1, 0},                                    // below 0x8000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "X " << c.x << " page " << c.pageBuffer << " divider " << c.divider);
        app.Area().SetSetting(kSetMircFrequency, c.x, 0);
        SetDdf("DataPagebufferSize", c.pageBuffer);
        app.Area().SetSetting(kSetRCountDivider, c.divider, 0);
        ASSERT_EQ(app.BuildMIRCData(option.data(), 64, 0, 0), kOk);
        EXPECT_EQ(Rc(RcField("MIRC_R_Count")), (c.count / c.divisor) & 0xFFFF);
        EXPECT_EQ(Rc(RcField("MIRC_C_Count")), (c.count / c.divisor) & 0xFFFF);
        EXPECT_EQ(Rc(RcField("MIRC_R_Tolerance")), (20ull * c.count + 9'999) / 10'000 / c.divisor);
        EXPECT_EQ(Rc(RcField("MIRC_C_Tolerance")), (30ull * c.count + 9'999) / 10'000 / c.divisor);
        EXPECT_EQ((Ddf("BodyPropertyFlag3") >> 2) & 3, c.flagBits);
    }
}

TEST_F(Calibration, ShippedDescriptionFormats) {
    // The forms the shipped driver writes: a divider selection on the HIRC frequency,
    // braced trim voltages, an extension list and an LIRC list (RC kinds 5).
    Reset("QZ12S6");
    ASSERT_EQ(
        app.ParseTrimRC("0x01.0x18{0x00,0x08},0x02.0x07{0,12000000,25,25,0x03.0xFF,0x04.0x00},2,"
                        "8000000{0x1A.0x30,0x10},300,0,0,10,10,20,20,0x05.0x01,0x05.0x02{2.7,3.3,5.0},0,0,5",
                        0x8000, 64, 0),
        1);
    EXPECT_EQ(Setting(kSetRcKinds), 5u);
    EXPECT_EQ(app.GetTrimType(nullptr), 3);
    app.Area().SetText(kTextHighSpeedRc, "0,0,30,30,0x0A.0x0F,0x0B.0x0F", 0);
    app.Area().SetText(kTextLowSpeedRc, "0x0C.0x03,{0,32768,32000,20,0x0D.0x1F,0x0E.0x00},0x0F,0x01,0", 0);
    option[1] = 0x08;
    ASSERT_EQ(Build(1), kOk);
    EXPECT_EQ(Rc(RcField("OSCValue")), 0x08u);
    EXPECT_EQ(Rc(RcField("HIRCDividerSelectValue")), 0x10u);
    EXPECT_EQ(Rc(RcField("R_ProgramAddr")), 0x8003u);
    EXPECT_EQ(Rc(RcField("R_ProgramSize")), 8u);
    EXPECT_EQ(Rc(RcField("C_ProgramAddr")), 0u); // no C trim
    EXPECT_EQ(Rc(RcField("R_EXT_ProgramAddr")), 0x800Au);
    EXPECT_EQ(Rc(RcField("R_EXT_Tolerance")), 9600u);
    EXPECT_EQ(Rc(RcField("LIRCFreqAddr")), 0x802Cu);
    EXPECT_EQ(Rc(RcField("2_TrimVDDMask")), 0x02u);
    EXPECT_EQ(app.GetTrimType(nullptr), 3);
    // The messages of these texts: ShippedRc.EveryRcIcThroughGetAreaData (QZ12S6).

    // The shipped MIRC line carries a second VDD bit before the mode fields.
    ASSERT_EQ(
        app.ParseTrimMIRC("0x06.0x03{0x01},0x07.0x0F{0,4000000,20,20,0x08.0xFF,0x09.0x00},2,4000000,10,10,20,"
                          "20,0x05.0x04,0x05.0x08,0x0A,0x01,0x02",
                          0x8000, 64, 0),
        1);
    EXPECT_EQ(Setting(kSetMircVddIndex), 5u);
    EXPECT_EQ(Setting(kSetMircVddMask), 4u);
    EXPECT_EQ(Rc(RcField("MIRCModeAddr")), 0x0Au);
    EXPECT_EQ(Rc(RcField("MIRCModeMask")), 0x01u);
    EXPECT_EQ(Setting(kSetMircToleranceDiv), 0x02u);
}

TEST_F(Calibration, TrimTypeFollowsTheCurrentSelection) {
    // The HIRC sets the type rather than adding to it, so a second build with another
    // selection reports only what is trimmed now.
    Describe();
    option[2] = 1;
    option[3] = 0x10;
    ASSERT_EQ(Build(), kOk);
    EXPECT_EQ(app.GetTrimType(nullptr), 1);
    option[3] = 0x50; // 500 kHz: trimmed as a low-speed oscillator
    ASSERT_EQ(Build(), kOk);
    EXPECT_EQ(app.GetTrimType(nullptr), 2);
    EXPECT_TRUE(MessageIs(app, &CLathomApp::GetLIRCMessage, {.freq = 500.0f, .mhz = 0}));
    option[3] = 0x10;
    ASSERT_EQ(Build(), kOk);
    EXPECT_EQ(app.GetTrimType(nullptr), 1);
}

} // namespace
} // namespace lathom
