// The RC oscillator trim sections of a description: where the oscillator's
// selection and frequency bits lie in the option words, the calibration mode and
// protection, the frequencies and ready times, and the temperature trim entry.
#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/TextUtil.h"

namespace lathom {

using namespace layout;

namespace {

std::size_t R(std::string_view name) {
    return *CAreaInfo::RcIndex(name);
}

// Drops blanks and any run of leading commas, so " , ,5" becomes "5".
void TrimLeadingCommas(std::string& text) {
    text = Trim(text);
    while (!text.empty() && text.front() == ',') {
        text.erase(0, 1);
        text = Trim(text);
    }
}

// "offset.mask{values}" and the empty token after the brace.
struct Selection {
    std::uint32_t offset = 0, mask = 0;
    std::string values;
};

// "3.4{1,2}" gives offset "3", mask "4" and values "1,2".
Selection TakeSelection(std::string& text) {
    Selection s;
    s.offset = String2Data(GetToken(text, "."));
    s.mask = String2Data(GetToken(text, "{"));
    s.values = GetToken(text, "}");
    if (!text.empty() && text.front() == ',')
        GetToken(text, ",");
    return s;
}

} // namespace

// Only a brace before the first comma means "frequency{address.mask,value}". With no brace, no
// comma, or a comma first, a plain token is read.
std::uint32_t CLathomApp::TakeFrequency(std::string& text, int kind, unsigned chip) {
    const std::size_t brace = text.find('{');
    const std::size_t comma = text.find(',');
    if (brace == std::string::npos || comma == std::string::npos || comma < brace)
        return String2Data(GetToken(text, ","));
    const std::uint32_t frequency = String2Data(text.substr(0, brace));
    std::string selection = GetBraced(text);
    TrimLeadingCommas(text);
    const std::uint32_t address = String2Data(GetToken(selection, "."));
    const std::uint32_t mask = String2Data(GetToken(selection, ","));
    const std::uint32_t value = String2Data(selection);
    // The address and mask are shared by all kinds, so the last braced call sets them. kind must
    // be 0, 1 or 2 to index kValueField.
    m_area.SetRcValue(R("DividerSelectAddr"), address, chip);
    m_area.SetRcValue(R("DividerSelectMask"), mask, chip);
    static constexpr std::string_view kValueField[] = {"HIRCDividerSelectValue", "LIRCDividerSelectValue",
                                                       "MIRCDividerSelectValue"};
    m_area.SetRcValue(R(kValueField[kind]), value, chip);
    return frequency;
}

// Tokens are read in a fixed order, and the Build functions rely on the settings 2, 3, 7, 8 to 13
// and 20 written here.
int CLathomApp::ParseTrimRC(std::string text, std::uint32_t optionAddr, std::uint32_t optionSize,
                            unsigned chip) {
    if (Trim(text).empty())
        return kOk;
    CAreaInfo& a = m_area;
    std::uint32_t flag = 0;
    const Selection osc = TakeSelection(text);
    a.SetRcValue(R("OSCMask"), osc.mask, chip);
    a.SetText(4, osc.values, chip);
    // Bit 0x04 marks an oscillator mask other than 0xFF.
    if (osc.mask != 0xFF)
        flag |= 0x04;
    const Selection freq = TakeSelection(text);
    a.SetRcValue(R("RCFreqMask"), freq.mask, chip);
    a.SetText(5, freq.values, chip);

    const std::uint32_t mode = String2Data(GetToken(text, ","));
    // The default base is optionAddr * 1.5 (0x40 gives 0x60). Modes 1, 2 and 4 add a protect word
    // after the options and set the base to optionAddr + optionSize / 2. Mode 3 only sets bit
    // 0x10.
    std::uint32_t base = optionAddr + optionAddr / 2;
    if (mode == 1 || mode == 2 || mode == 4) {
        a.SetRcValue(R("CalibrationProtectAddr"), optionAddr + optionSize, chip);
        a.SetRcValue(R("CalibrationMask"), 1, chip);
        flag |= 0x01;
        base = optionAddr + optionSize / 2;
    } else if (mode == 3) {
        flag |= 0x10;
    }
    // The stored addresses include the base; BuildRCData wraps them by the word count.
    a.SetRcValue(R("OSCAddr"), osc.offset + base, chip);
    a.SetRcValue(R("RCFreqAddr"), freq.offset + base, chip);
    a.SetSetting(7, base, chip);

    // Setting 2 is the target and setting 3 the ReferenceCount timer. The two tokens before the
    // ready times are skipped.
    a.SetSetting(2, TakeFrequency(text, 0, chip), chip);
    if (mode != 1)
        flag |= 0x08;
    a.SetSetting(3, String2Data(GetToken(text, ",")), chip);
    GetToken(text, ",");
    GetToken(text, ",");
    for (unsigned code = 8; code <= 11; ++code)
        a.SetSetting(code, String2Data(GetToken(text, ",")), chip);

    const std::uint32_t vdd1Addr = String2Data(GetToken(text, "."));
    const std::uint32_t vdd1Mask = String2Data(GetToken(text, ","));
    a.SetRcValue(R("1_TrimVDDAddr"), vdd1Addr, chip);
    a.SetRcValue(R("1_TrimVDDMask"), vdd1Mask, chip);
    // Settings 12 and 13 repeat the first VDD address and mask; BuildRCData uses them to read the
    // VDD bit.
    a.SetSetting(12, vdd1Addr, chip);
    a.SetSetting(13, vdd1Mask, chip);
    a.SetRcValue(R("2_TrimVDDAddr"), String2Data(GetToken(text, ".")), chip);
    const std::size_t brace = text.find('{'), comma = text.find(',');
    // GetToken has already consumed the '{', so it is put back for GetBraced, and the braced block
    // is discarded.
    if (brace != std::string::npos && (comma == std::string::npos || brace < comma)) {
        a.SetRcValue(R("2_TrimVDDMask"), String2Data(GetToken(text, "{")), chip);
        text = "{" + text;
        GetBraced(text);
        TrimLeadingCommas(text);
    } else {
        a.SetRcValue(R("2_TrimVDDMask"), String2Data(GetToken(text, ",")), chip);
    }

    a.SetSetting(20, String2Data(GetToken(text, ",")), chip);
    a.SetSetting(21, String2Data(GetToken(text, ",")), chip);
    a.SetSetting(kSetRcKinds, String2Data(GetToken(text, ",")), chip);
    // Bit 2 of the RC kinds makes trim type 3, which BuildRCData keeps instead of choosing 1 or 2.
    m_rc.trimType = (a.GetSetting(kSetRcKinds, chip) & 0x04) ? 3 : 0;

    a.SetRcValue(R("CalibrationFlag"), flag, chip);
    a.SetSetting(kSetHasRc, 1, chip);
    a.SetRcValue(R("NewFormatTag"), 0x5A, chip);
    return kOk;
}

// The layout matches ParseTrimRC up to the base, without mode 3. Setting 33 holds the target,
// settings 35 to 38 the ready times, and settings 39 and 40 the VDD bit.
int CLathomApp::ParseTrimMIRC(std::string text, std::uint32_t optionAddr, std::uint32_t optionSize,
                              unsigned chip) {
    if (Trim(text).empty())
        return kOk;
    CAreaInfo& a = m_area;
    std::uint32_t flag = 0;
    const Selection osc = TakeSelection(text);
    a.SetRcValue(R("MIRCOSCMask"), osc.mask, chip);
    a.SetText(9, osc.values, chip);
    if (osc.mask != 0xFF)
        flag |= 0x04;
    const Selection freq = TakeSelection(text);
    a.SetRcValue(R("MIRCFreqMask"), freq.mask, chip);
    a.SetText(10, freq.values, chip);

    const std::uint32_t mode = String2Data(GetToken(text, ","));
    std::uint32_t base = optionAddr + optionAddr / 2;
    if (mode == 1 || mode == 2 || mode == 4) {
        a.SetRcValue(R("MIRCCalibrationProtectAddr"), optionAddr + optionSize, chip);
        a.SetRcValue(R("MIRCCalibrationMask"), 1, chip);
        flag |= 0x01;
        base = optionAddr + optionSize / 2;
    }
    a.SetRcValue(R("MIRCOSCAddr"), osc.offset + base, chip);
    a.SetRcValue(R("MIRCFreqAddr"), freq.offset + base, chip);
    a.SetSetting(7, base, chip);

    a.SetSetting(33, TakeFrequency(text, 2, chip), chip);
    for (unsigned code = 35; code <= 38; ++code)
        a.SetSetting(code, String2Data(GetToken(text, ",")), chip);
    a.SetSetting(39, String2Data(GetToken(text, ".")), chip);
    a.SetSetting(40, String2Data(GetToken(text, ",")), chip);
    // One more address.mask that is read and not kept.
    GetToken(text, ".");
    const std::size_t brace = text.find('{'), comma = text.find(',');
    if (brace != std::string::npos && (comma == std::string::npos || brace < comma)) {
        GetToken(text, "{");
        text = "{" + text;
        GetBraced(text);
        TrimLeadingCommas(text);
    } else {
        GetToken(text, ",");
    }
    a.SetRcValue(R("MIRCModeAddr"), String2Data(GetToken(text, ",")), chip);
    a.SetRcValue(R("MIRCModeMask"), String2Data(GetToken(text, ",")), chip);
    a.SetSetting(42, String2Data(GetToken(text, ",")), chip);

    a.SetRcValue(R("MIRCCalibrationFlag"), flag, chip);
    a.SetRcValue(R("MIRCFlag"), 1, chip);
    a.SetSetting(41, 1, chip);
    return kOk;
}

// The text is read as "index.mask{value}{addresses}{pairs},bytes", with the first three values cut
// to 16 bits. chip is unused, and each call appends another entry.
int CLathomApp::ParseTrimTemperature(std::string text, unsigned /*chip*/) {
    if (Trim(text).empty())
        return kOk;
    TrimEntry e;
    e.wordIndex = static_cast<std::uint16_t>(String2Data(GetToken(text, ".")));
    e.mask = static_cast<std::uint16_t>(String2Data(GetToken(text, "{")));
    e.value = static_cast<std::uint16_t>(String2Data(GetToken(text, "}")));
    e.kind = 1;
    e.addresses = GetBraced(text);
    e.pairs = GetBraced(text);
    TrimLeadingCommas(text);
    e.bytes = text;
    m_area.Trims().push_back(std::move(e));
    return kOk;
}

// Chip 0 reads Trim_RC and other chips read Trim_RC2; both share the temperature and MIRC keys.
// The first code other than kOk stops the chain, and empty sections give kOk.
int CLathomApp::ParseTrimSections(const std::string& icName, const std::filesystem::path& ini,
                                  std::uint32_t optionAddr, std::uint32_t optionSize, unsigned chip) {
    int code = ParseTrimRC(ReadDriverValue(chip == 0 ? "Trim_RC" : "Trim_RC2", icName, ini), optionAddr,
                           optionSize, chip);
    if (code == kOk)
        code = ParseTrimTemperature(ReadDriverValue("Trim_Temperature", icName, ini), chip);
    if (code == kOk)
        code = ParseTrimMIRC(ReadDriverValue("Trim_MIRC", icName, ini), optionAddr, optionSize, chip);
    return code;
}

} // namespace lathom
