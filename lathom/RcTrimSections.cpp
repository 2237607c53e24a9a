/*
 * Parses one chip's Trim_RC (or Trim_RC2), Trim_Temperature and Trim_MIRC description lines into
 * the area's RC fields, its settings and its trim table. Each parser consumes its line from the
 * front, one comma-, dot- or brace-delimited token at a time, so the order of the Take calls is
 * the field order of the line and must stay as it is. The HIRC and MIRC lines share the opening
 * read by TakeOscillatorOpening, which also fixes the calibration base that the oscillator and
 * frequency addresses are offset by. A divider selection attached to a frequency is written as a
 * side effect of TakeFrequency. The temperature line becomes a TrimEntry, which TrimRecords.cpp
 * later turns into records.
 */
#include "lathom/RcTrimSections.h"

#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/RcArea.h"
#include "lathom/TextUtil.h"

namespace lathom {

namespace {

// Removes the token before `delimiter` from the front of `text` and converts it with String2Data;
// the delimiter defaults to a comma, the separator of most fields.
std::uint32_t TakeNumber(std::string& text, std::string_view delimiter = ",") {
    return String2Data(GetToken(text, delimiter));
}

// "offset.mask{values}" and the empty token after the closing brace.
struct Selection {
    std::uint32_t offset = 0;
    std::uint32_t mask = 0;
    std::string values;
};

// Reads the offset up to ".", the mask up to "{" and the unparsed values up to "}"; the last
// GetToken drops what lies between "}" and the next comma, so the following field starts clean.
Selection TakeSelection(std::string& text) {
    Selection s;
    s.offset = TakeNumber(text, ".");
    s.mask = TakeNumber(text, "{");
    s.values = GetToken(text, "}");
    GetToken(text, ",");
    return s;
}

// A mask token that may carry a braced list of voltages; the list is not used here.
std::uint32_t TakeMaskSkippingBraces(std::string& text) {
    // The brace counts when it opens before the next comma, or when no comma remains, since find
    // then returns npos, which is larger than any position. In that case the mask is the text
    // before the brace, and the braced list is dropped together with its trailing commas.
    text = Trim(text);
    const std::size_t brace = text.find('{');
    if (brace != std::string::npos && brace < text.find(',')) {
        const std::uint32_t mask = String2Data(text.substr(0, brace));
        GetBraced(text);
        TrimLeadingCommas(text);
        return mask;
    }
    return TakeNumber(text);
}

struct CalibrationMode {
    std::uint32_t base = 0;
    bool protect = false; // modes 1, 2 and 4 protect the calibration after the option area
};

// Modes 1, 2 and 4 put the calibration base halfway into the option area and mark it protected:
// optionAddr 0x100 and optionSize 0x40 give base 0x120. Every other mode, 0 and 3 included,
// returns protect false.
CalibrationMode TakeCalibrationMode(std::string& text, std::uint32_t optionAddr, std::uint32_t optionSize,
                                    std::uint32_t& mode) {
    mode = TakeNumber(text);
    if (mode == 1 || mode == 2 || mode == 4)
        return {optionAddr + optionSize / 2, true};
    return {optionAddr + optionAddr / 2, false};
}

// Where the opening of a Trim_RC or Trim_MIRC line goes: the two lines start alike
// (oscillator selection, frequency selection, calibration mode) and differ only in
// the fields that take them.
struct OscillatorFields {
    // RcField indices of the named fields that one oscillator's opening writes; oscValues and
    // freqGroups are the text slots for the still unparsed value lists.
    std::size_t oscMask, freqMask, protectAddr, calibrationMask, oscAddr, freqAddr;
    unsigned oscValues, freqGroups;
};

constexpr OscillatorFields kHircFields{
    RcField("OSCMask"),         RcField("RCFreqMask"), RcField("CalibrationProtectAddr"),
    RcField("CalibrationMask"), RcField("OSCAddr"),    RcField("RCFreqAddr"),
    kTextHircOscValues,         kTextHircFreqGroups};
constexpr OscillatorFields kMircFields{RcField("MIRCOSCMask"),
                                       RcField("MIRCFreqMask"),
                                       RcField("MIRCCalibrationProtectAddr"),
                                       RcField("MIRCCalibrationMask"),
                                       RcField("MIRCOSCAddr"),
                                       RcField("MIRCFreqAddr"),
                                       kTextMircOscValues,
                                       kTextMircFreqGroups};

// Takes the opening of the line; returns its calibration flag bits (0x04 a masked
// oscillator selection, 0x01 a protected calibration) and the mode in `mode`.
std::uint8_t TakeOscillatorOpening(RcFields& rc, std::string& text, const OscillatorFields& f,
                                   std::uint32_t optionAddr, std::uint32_t optionSize, std::uint32_t& mode) {
    std::uint8_t flag = 0;
    const Selection osc = TakeSelection(text);
    rc.Set(f.oscMask, osc.mask);
    rc.SetText(f.oscValues, osc.values);
    if (osc.mask != 0xFF)
        flag |= 0x04;
    const Selection freq = TakeSelection(text);
    rc.Set(f.freqMask, freq.mask);
    rc.SetText(f.freqGroups, freq.values);

    const CalibrationMode cal = TakeCalibrationMode(text, optionAddr, optionSize, mode);
    if (cal.protect) {
        // The protected range starts right after the option area, e.g. at 0x140 for optionAddr
        // 0x100 and optionSize 0x40.
        rc.Set(f.protectAddr, optionAddr + optionSize);
        rc.Set(f.calibrationMask, 1);
        flag |= 0x01;
    }
    // Selection offsets are relative to the calibration base, which is why the mode is read first:
    // offset 3 with base 0x120 gives address 0x123.
    rc.Set(f.oscAddr, osc.offset + cal.base);
    rc.Set(f.freqAddr, freq.offset + cal.base);
    rc.SetSetting(kSetCalibrationBase, cal.base);
    return flag;
}

} // namespace

void TrimLeadingCommas(std::string& text) {
    // Blanks, tabs and commas are all removed; when nothing else is left, find_first_not_of gives
    // npos and the whole text is erased.
    const std::size_t keep = text.find_first_not_of(" \t,");
    text.erase(0, keep == std::string::npos ? text.size() : keep);
}

FrequencyToken TakeFrequencyToken(std::string& text) {
    text = Trim(text);
    const std::size_t brace = text.find('{');
    const std::size_t comma = text.find(',');
    FrequencyToken t;
    // The plain comma path is taken when there is no brace, when the next comma comes first (the
    // brace belongs to a later token), or when no comma is left. In the last case a trailing
    // "{...}" is cut off the number and no divider selection is returned.
    if (brace == std::string::npos || comma == std::string::npos || comma < brace) {
        // A number never reaches into a brace, also when its token holds one.
        std::string token = GetToken(text, ",");
        t.frequency = String2Data(token.substr(0, token.find('{')));
        return t;
    }
    // Here the brace opens before the next comma: the number ends at the brace, and the braced
    // text, nesting counted, becomes the divider selection.
    t.frequency = String2Data(text.substr(0, brace));
    t.dividerSelect = GetBraced(text);
    TrimLeadingCommas(text);
    return t;
}

// The selection is taken by value and consumed in order: the address up to ".", then the mask and
// the value up to commas. Only the value field depends on the oscillator; a kind outside the three
// enumerators writes the address and the mask only.
void ApplyDividerSelect(CAreaInfo& area, std::string selection, RcOscillator osc, unsigned chip) {
    RcFields rc(area, chip);
    rc.Set(RcField("DividerSelectAddr"), TakeNumber(selection, "."));
    rc.Set(RcField("DividerSelectMask"), TakeNumber(selection));
    const std::uint32_t value = TakeNumber(selection);
    switch (osc) {
    case kHirc:
        rc.Set(RcField("HIRCDividerSelectValue"), value);
        break;
    case kLirc:
        rc.Set(RcField("LIRCDividerSelectValue"), value);
        break;
    case kMirc:
        rc.Set(RcField("MIRCDividerSelectValue"), value);
        break;
    }
}

std::uint32_t CLathomApp::TakeFrequency(std::string& text, int kind, unsigned chip) {
    FrequencyToken t = TakeFrequencyToken(text);
    // Only a token that carried braces writes a divider selection; `kind` is cast without a check,
    // so callers pass kHirc, kLirc or kMirc.
    if (!t.dividerSelect.empty())
        ApplyDividerSelect(m_area, std::move(t.dividerSelect), static_cast<RcOscillator>(kind), chip);
    return t.frequency;
}

int CLathomApp::ParseTrimSections(const std::string& icName, const std::filesystem::path& ini,
                                  std::uint32_t optionAddr, std::uint32_t optionSize, unsigned chip) {
    // Chip 0 reads the "Trim_RC" key and every other chip reads "Trim_RC2"; the temperature and
    // MIRC keys are the same for all chips. Each later section is parsed only while the previous
    // one returned kOk.
    int code = ParseTrimRC(ReadDriverValue(chip == 0 ? "Trim_RC" : "Trim_RC2", icName, ini), optionAddr,
                           optionSize, chip);
    if (code == kOk)
        code = ParseTrimTemperature(ReadDriverValue("Trim_Temperature", icName, ini), chip);
    if (code == kOk)
        code = ParseTrimMIRC(ReadDriverValue("Trim_MIRC", icName, ini), optionAddr, optionSize, chip);
    return code;
}

int CLathomApp::ParseTrimRC(std::string text, std::uint32_t optionAddr, std::uint32_t optionSize,
                            unsigned chip) {
    // A blank or missing line writes nothing, so the chip gets no HasRc setting and no calibration
    // flag.
    if (Trim(text).empty())
        return kOk;
    RcFields rc(m_area, chip);
    std::uint32_t mode = 0;
    std::uint8_t flag = TakeOscillatorOpening(rc, text, kHircFields, optionAddr, optionSize, mode);
    if (mode == 3) // never a protecting mode
        flag |= 0x10;

    rc.SetSetting(kSetHircFrequency, TakeFrequency(text, kHirc, chip));
    // Flag example: mode 3 with an oscillator mask of 0x0F gives 0x04 | 0x10 | 0x08 = 0x1C, while
    // mode 1 with mask 0xFF gives only the protection bit 0x01.
    if (mode != 1)
        flag |= 0x08;
    rc.SetSetting(kSetHircTimer, TakeNumber(text));
    // Two fields of the line are read and discarded so that the following fields stay in place.
    TakeNumber(text);
    TakeNumber(text);
    // The four ready values go, in line order, to consecutive setting codes starting at
    // kSetHircReady.
    for (unsigned code = kSetHircReady; code < kSetHircReady + 4; ++code)
        rc.SetSetting(code, TakeNumber(text));

    // The first VDD bit is stored twice, as RC fields and as settings. The second one, whose mask
    // may carry a braced voltage list, goes only to RC fields.
    const std::uint32_t vddIndex = TakeNumber(text, ".");
    const std::uint32_t vddMask = TakeNumber(text);
    rc.Set(RcField("1_TrimVDDAddr"), vddIndex);
    rc.SetSetting(kSetHircVddIndex, vddIndex);
    rc.Set(RcField("1_TrimVDDMask"), vddMask);
    rc.SetSetting(kSetHircVddMask, vddMask);
    rc.Set(RcField("2_TrimVDDAddr"), TakeNumber(text, "."));
    rc.Set(RcField("2_TrimVDDMask"), TakeMaskSkippingBraces(text));

    rc.SetSetting(kSetFixedOscSelect, TakeNumber(text));
    rc.SetSetting(kSetTrimIcSwitch, TakeNumber(text));
    rc.SetSetting(kSetRcKinds, TakeNumber(text));
    // trimType is a single member, not one per chip, so the chip parsed last decides it: 3 when
    // bit 0x04 of the RC kinds is set, else 0.
    m_rc.trimType = (rc.Setting(kSetRcKinds) & 0x04) ? 3 : 0;

    // The flag is written only at the end because bits 0x10 and 0x08 are added after the opening
    // returns.
    rc.Set(RcField("CalibrationFlag"), flag);
    rc.SetSetting(kSetHasRc, 1);
    rc.Set(RcField("NewFormatTag"), 0x5A);
    return kOk;
}

int CLathomApp::ParseTrimMIRC(std::string text, std::uint32_t optionAddr, std::uint32_t optionSize,
                              unsigned chip) {
    if (Trim(text).empty())
        return kOk;
    RcFields rc(m_area, chip);
    std::uint32_t mode = 0;
    // The MIRC flag keeps only the opening's bits 0x04 and 0x01; the mode-dependent 0x10 and 0x08
    // bits of the HIRC line are not set here.
    const std::uint8_t flag = TakeOscillatorOpening(rc, text, kMircFields, optionAddr, optionSize, mode);

    rc.SetSetting(kSetMircFrequency, TakeFrequency(text, kMirc, chip));
    for (unsigned code = kSetMircReady; code < kSetMircReady + 4; ++code)
        rc.SetSetting(code, TakeNumber(text));
    // Unlike on the HIRC line, this VDD bit goes only to settings, not to RC fields.
    rc.SetSetting(kSetMircVddIndex, TakeNumber(text, "."));
    rc.SetSetting(kSetMircVddMask, TakeNumber(text));
    // A second VDD bit is described but the writer has no field for it.
    TakeNumber(text, ".");
    TakeMaskSkippingBraces(text);
    // The mode address and mask are separate comma tokens, not one "address.mask" pair.
    rc.Set(RcField("MIRCModeAddr"), TakeNumber(text));
    rc.Set(RcField("MIRCModeMask"), TakeNumber(text));
    rc.SetSetting(kSetMircToleranceDiv, TakeNumber(text));

    rc.Set(RcField("MIRCCalibrationFlag"), flag);
    rc.Set(RcField("MIRCFlag"), 1);
    rc.SetSetting(kSetMircRead, 1);
    return kOk;
}

int CLathomApp::ParseTrimTemperature(std::string text, unsigned /*chip*/) {
    if (Trim(text).empty())
        return kOk;
    TrimEntry e;
    // The line reads "word.mask{value}{addresses}{pairs},bytes"; the three numbers are cut to 16
    // bits.
    e.wordIndex = static_cast<std::uint16_t>(TakeNumber(text, "."));
    e.mask = static_cast<std::uint16_t>(TakeNumber(text, "{"));
    e.value = static_cast<std::uint16_t>(TakeNumber(text, "}"));
    // Every entry from this line gets kind 1, which NeedtoTrim matches on and which becomes the
    // first byte of its record.
    e.kind = 1;
    e.addresses = GetBraced(text);
    e.pairs = GetBraced(text);
    TrimLeadingCommas(text);
    e.bytes = Trim(text);
    // The chip argument is ignored, and each call appends a new entry without replacing an earlier
    // one, so parsing the sections for two chips lists two entries.
    m_area.Trims().push_back(std::move(e));
    return kOk;
}

} // namespace lathom
