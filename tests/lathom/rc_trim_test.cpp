// The RC oscillator trim descriptions as they are read from a body's sections.
#include "lathom/LathomApp.h"
#include "lathom/RcArea.h"
#include "lathom/RcTrimSections.h"

#include <gtest/gtest.h>

#include <string>

namespace lathom {
namespace {

class TrimSections : public ::testing::Test {
protected:
    void SetUp() override { app.Area().ResetAreas(); }
    std::uint32_t Rc(std::size_t field) const { return app.Area().GetRcValue(field, 0); }
    std::uint32_t Setting(unsigned code) const { return app.Area().GetSetting(code, 0); }
    CLathomApp app;
};

// Oscillator selection, frequency selection, then the mode; the rest as the shipped ICs write it.
std::string TrimRc(const std::string& oscMask, int mode,
                   const std::string& tail = ",8000000,300,0,0,10,11,12,13,"
                                             "0x06.0x80,0x07.0x40,0,0,0") {
    // Builds a HIRC description with the oscillator select at word 0x02 using the given mask and
    // the braced values "1,2", then the frequency select at 0x03 with mask 0x70 and one braced
    // frequency group, then the mode, then the tail. For example, TrimRc("0xFF", 2) gives
    // "0x02.0xFF{1,2},0x03.0x70{...},2,8000000,300,...", so every test varies only the mask, the
    // mode or the tail.
    return "0x02." + oscMask + "{1,2},0x03.0x70{0x10,12000000,20,20,0x04.0x1F,0x05.0x0F}," +
           std::to_string(mode) + tail;
}

TEST_F(TrimSections, CalibrationModeDecidesBaseProtectionAndFlags) {
    struct Case {
        int mode;
        std::uint32_t base;
        std::uint32_t protect;
        std::uint8_t flag;
    };
    // Option area at 0x100, 64 bytes: protected modes put the base halfway into the
    // option area; the others add half the option address to itself.
    const Case cases[] = {
        {1, 0x120, 0x140, 0x01}, {2, 0x120, 0x140, 0x09}, {3, 0x180, 0, 0x18},
        {4, 0x120, 0x140, 0x09}, {5, 0x180, 0, 0x08},
    };
    // Each mode parses into the same app, so ResetAreas at the top of the loop keeps the previous
    // mode's protect address and flag from leaking into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        app.Area().ResetAreas();
        // With the option area at 0x100 and 64 bytes, the protected modes give base 0x100 + 64/2 =
        // 0x120 and a protect address at the area's end, 0x100 + 64 = 0x140. The other modes give
        // base 0x100 + 0x100/2 = 0x180 and no protect address.
        ASSERT_EQ(app.ParseTrimRC(TrimRc("0xFF", c.mode), 0x100, 64, 0), 1);
        EXPECT_EQ(Setting(kSetCalibrationBase), c.base);
        EXPECT_EQ(Rc(RcField("CalibrationProtectAddr")), c.protect);
        // The mask is set to 1 only when a protect address was set, so modes 3 and 5 leave it at
        // 0.
        EXPECT_EQ(Rc(RcField("CalibrationMask")), c.protect ? 1u : 0u);
        EXPECT_EQ(Rc(RcField("CalibrationFlag")), c.flag);
        // The oscillator and frequency addresses are the base plus the word numbers 0x02 and 0x03
        // from the description. Mode 1 gives 0x122 and 0x123, and mode 3 gives 0x182 and 0x183.
        EXPECT_EQ(Rc(RcField("OSCAddr")), c.base + 2);
        EXPECT_EQ(Rc(RcField("RCFreqAddr")), c.base + 3);
        EXPECT_EQ(Rc(RcField("NewFormatTag")), 0x5Au);
        EXPECT_EQ(Setting(kSetHasRc), 1u);
    }
}

// This is the same as the mode 2 case, but with mask 0x07 instead of 0xFF. The flag grows from
// 0x09 to 0x0D, so a mask other than 0xFF adds 0x04 to the flag and the mask is stored as given.
TEST_F(TrimSections, OscillatorMaskOtherThanFFMarksTheSelection) {
    ASSERT_EQ(app.ParseTrimRC(TrimRc("0x07", 2), 0x100, 64, 0), 1);
    EXPECT_EQ(Rc(RcField("CalibrationFlag")), 0x0Du);
    EXPECT_EQ(Rc(RcField("OSCMask")), 0x07u);
}

TEST_F(TrimSections, TrimRcFillsEveryValue) {
    ASSERT_EQ(
        app.ParseTrimRC("0x02.0x07{1,2},0x03.0x70{0x10,12000000,20,20,0x04.0x1F,0x05.0x0F},2,8000000,300,9,9,"
                        "10,11,12,13,0x06.0x80,0x07.0x40{3.0,5.0},,0x55,1,0x05",
                        0x8000, 64, 0),
        1);
    // The braced oscillator values and the frequency group are kept as raw text, without their
    // braces, for later parsing.
    EXPECT_EQ(app.Area().GetText(kTextHircOscValues, 0), "1,2");
    EXPECT_EQ(app.Area().GetText(kTextHircFreqGroups, 0), "0x10,12000000,20,20,0x04.0x1F,0x05.0x0F");
    EXPECT_EQ(Rc(RcField("RCFreqMask")), 0x70u);
    EXPECT_EQ(Setting(kSetHircFrequency), 8000000u);
    EXPECT_EQ(Setting(kSetHircTimer), 300u);
    // The four fields after the two unchecked 9s go to four consecutive setting codes starting at
    // kSetHircReady, in order 10, 11, 12 and 13.
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(Setting(kSetHircReady + i), 10u + i);
    EXPECT_EQ(Rc(RcField("1_TrimVDDAddr")), 0x06u);
    EXPECT_EQ(Rc(RcField("1_TrimVDDMask")), 0x80u);
    // The first VDD pair is written twice: as RC fields and as the HIRC VDD index and mask
    // settings.
    EXPECT_EQ(Setting(kSetHircVddIndex), 0x06u);
    EXPECT_EQ(Setting(kSetHircVddMask), 0x80u);
    // The braced voltages after the second VDD mask are skipped with the comma after them.
    EXPECT_EQ(Rc(RcField("2_TrimVDDAddr")), 0x07u);
    EXPECT_EQ(Rc(RcField("2_TrimVDDMask")), 0x40u);
    // 0x55 lands in the fixed oscillator select even though a doubled comma follows the braced
    // voltages.
    EXPECT_EQ(Setting(kSetFixedOscSelect), 0x55u);
    EXPECT_EQ(Setting(kSetTrimIcSwitch), 1u);
    EXPECT_EQ(Setting(kSetRcKinds), 0x05u);
    // An LIRC declared (RC kinds bit 2) makes the trim type 3.
    EXPECT_EQ(app.RcMessages().trimType, 3);
}

TEST_F(TrimSections, EmptyDescriptionWritesNothing) {
    // trimType is preset to 5, so seeing it unchanged proves that empty descriptions do not reset
    // it.
    app.RcMessages().trimType = 5;
    // Whitespace only counts as empty. All three parsers still return 1 and write no area values.
    EXPECT_EQ(app.ParseTrimRC("  ", 0x100, 64, 0), 1);
    EXPECT_EQ(app.ParseTrimMIRC("", 0x100, 64, 0), 1);
    EXPECT_EQ(app.ParseTrimTemperature("", 0), 1);
    EXPECT_EQ(Setting(kSetHasRc), 0u);
    EXPECT_EQ(Rc(RcField("NewFormatTag")), 0u);
    EXPECT_EQ(app.RcMessages().trimType, 5);
    EXPECT_TRUE(app.Area().Trims().empty());
}

// TakeFrequencyToken takes one frequency field from the front of the text, reads an optional brace
// that follows it before the next comma, and leaves the text after the field's comma.
TEST_F(TrimSections, FrequencyTokens) {
    struct Case {
        const char* text;
        std::uint32_t frequency;
        const char* divider;
        const char* rest;
    };
    const Case cases[] = {
        {"8000000,300", 8000000, "", "300"},
        {"8000000{0x1A.0x30,0x10},300", 8000000, "0x1A.0x30,0x10", "300"},
        {" 8000000 {0x1A.0x30,0x10} ,,300", 8000000, "0x1A.0x30,0x10", "300"},
        // Braces after the next comma belong to a later token.
        {"8000000,300{1,2}", 8000000, "", "300{1,2}"},
        // A token without a comma is read up to its brace, never as hexadecimal.
        {"8000000{0x1A}", 8000000, "", ""},
        {"32768", 32768, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // The text is passed by reference and shortened in place, which is why the rest is
        // compared afterwards.
        const FrequencyToken t = TakeFrequencyToken(text);
        EXPECT_EQ(t.frequency, c.frequency);
        EXPECT_EQ(t.dividerSelect, c.divider);
        EXPECT_EQ(text, c.rest);
    }
}

// The braced divider "0x1A.0x30,0x10" reads as address 0x1A, mask 0x30 and HIRC value 0x10. Only
// the HIRC section is parsed, so the MIRC divider value stays 0.
TEST_F(TrimSections, HircDividerSelection) {
    ASSERT_EQ(app.ParseTrimRC(
                  TrimRc("0xFF", 2, ",8000000{0x1A.0x30,0x10},300,0,0,10,11,12,13,0x06.0x80,0x07.0x40,0,0,0"),
                  0x100, 64, 0),
              1);
    EXPECT_EQ(Setting(kSetHircFrequency), 8000000u);
    EXPECT_EQ(Rc(RcField("DividerSelectAddr")), 0x1Au);
    EXPECT_EQ(Rc(RcField("DividerSelectMask")), 0x30u);
    EXPECT_EQ(Rc(RcField("HIRCDividerSelectValue")), 0x10u);
    EXPECT_EQ(Rc(RcField("MIRCDividerSelectValue")), 0u);
    // The fields after the divider are read in their places.
    EXPECT_EQ(Setting(kSetHircTimer), 300u);
    EXPECT_EQ(Setting(kSetHircVddMask), 0x80u);
}

TEST_F(TrimSections, MircSectionFillsItsFieldsAndTakesTheBase) {
    // The HIRC section in mode 2 first sets the base to 0x120. The MIRC section then replaces it.
    ASSERT_EQ(app.ParseTrimRC(TrimRc("0xFF", 2), 0x100, 64, 0), 1);
    ASSERT_EQ(Setting(kSetCalibrationBase), 0x120u);
    ASSERT_EQ(app.ParseTrimMIRC("0x06.0x03{0x01},0x07.0x0F{0,4000000,20,20,0x08.0xFF,0x09.0x00},5,"
                                "4000000{0x1B.0x0C,0x04},1,2,3,4,0x05.0x04,0x05.0x08{3.3},0x0A,0x01,0x02",
                                0x100, 64, 0),
              1);
    // The MIRC mode 5 is unprotected, so the base becomes 0x100 + 0x100/2 = 0x180, as in HIRC
    // modes 3 and 5.
    EXPECT_EQ(Setting(kSetCalibrationBase), 0x180u);
    // The MIRC addresses are the new base plus words 0x06 and 0x07: 0x186 and 0x187.
    EXPECT_EQ(Rc(RcField("MIRCOSCAddr")), 0x186u);
    EXPECT_EQ(Rc(RcField("MIRCFreqAddr")), 0x187u);
    EXPECT_EQ(Rc(RcField("MIRCOSCMask")), 0x03u);
    EXPECT_EQ(Rc(RcField("MIRCFreqMask")), 0x0Fu);
    EXPECT_EQ(app.Area().GetText(kTextMircOscValues, 0), "0x01");
    EXPECT_EQ(app.Area().GetText(kTextMircFreqGroups, 0), "0,4000000,20,20,0x08.0xFF,0x09.0x00");
    // Mode 5 protects nothing and knows no flag bits 3 and 4.
    EXPECT_EQ(Rc(RcField("MIRCCalibrationProtectAddr")), 0u);
    EXPECT_EQ(Rc(RcField("MIRCCalibrationFlag")), 0x04u);
    EXPECT_EQ(Setting(kSetMircFrequency), 4000000u);
    // DividerSelectAddr is a single field shared with the HIRC section. The MIRC divider
    // "0x1B.0x0C,0x04" writes 0x1B into it and 0x04 into the MIRC value.
    EXPECT_EQ(Rc(RcField("DividerSelectAddr")), 0x1Bu);
    EXPECT_EQ(Rc(RcField("MIRCDividerSelectValue")), 0x04u);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(Setting(kSetMircReady + i), 1u + i);
    // As in the HIRC section, only the first VDD pair, 0x05.0x04, reaches the index and mask
    // settings. The second pair's braced voltage is skipped.
    EXPECT_EQ(Setting(kSetMircVddIndex), 0x05u);
    EXPECT_EQ(Setting(kSetMircVddMask), 0x04u);
    // The three fields after the VDD pairs give the mode address 0x0A, the mode mask 0x01 and the
    // tolerance divider 0x02.
    EXPECT_EQ(Rc(RcField("MIRCModeAddr")), 0x0Au);
    EXPECT_EQ(Rc(RcField("MIRCModeMask")), 0x01u);
    EXPECT_EQ(Setting(kSetMircToleranceDiv), 0x02u);
    // No field of the text holds these two values. The MIRC parse sets them itself to 1.
    EXPECT_EQ(Rc(RcField("MIRCFlag")), 1u);
    EXPECT_EQ(Setting(kSetMircRead), 1u);
    // The HIRC values stay.
    EXPECT_EQ(Rc(RcField("OSCAddr")), 0x122u);
}

TEST_F(TrimSections, TemperatureEntry) {
    // Each call appends one entry. Three empty braces give value 0 and empty address and pair
    // lists, and the text after the comma is kept as the byte list without being checked.
    ASSERT_EQ(app.ParseTrimTemperature("0x12.0x0F{}{}{},x", 0), 1);
    // The first brace holds the value, the second the addresses and the third the pairs. The byte
    // text after the comma is trimmed, and the word index may be decimal.
    ASSERT_EQ(app.ParseTrimTemperature("3.0xF0{0x20}{1,2,3,4}{0x10.0x55} , 0xAA,0xBB", 0), 1);
    const auto& trims = app.Area().Trims();
    ASSERT_EQ(trims.size(), 2u);
    EXPECT_EQ(trims[0].wordIndex, 0x12);
    EXPECT_EQ(trims[0].mask, 0x0F);
    EXPECT_EQ(trims[0].value, 0);
    EXPECT_EQ(trims[0].kind, 1);
    EXPECT_EQ(trims[0].addresses, "");
    EXPECT_EQ(trims[0].pairs, "");
    EXPECT_EQ(trims[0].bytes, "x");
    EXPECT_EQ(trims[1].wordIndex, 3);
    EXPECT_EQ(trims[1].mask, 0xF0);
    EXPECT_EQ(trims[1].value, 0x20);
    EXPECT_EQ(trims[1].addresses, "1,2,3,4");
    EXPECT_EQ(trims[1].pairs, "0x10.0x55");
    EXPECT_EQ(trims[1].bytes, "0xAA,0xBB");
}

} // namespace
} // namespace lathom
