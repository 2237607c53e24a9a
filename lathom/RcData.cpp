// RC calibration data computed from the loaded option words: which oscillator and
// frequency the options select, and from that the program and calibration
// addresses, reference counts, tolerances and ready times the writer trims with.
#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/TextUtil.h"

#include <cstdint>

namespace lathom {

using namespace layout;

namespace {

// Dereferences the index lookup, so every name passed here, including the prefixed names built in
// the program lambdas, must be one RcIndex resolves; D has the same rule for DdfIndex.
std::size_t R(std::string_view name) {
    return *CAreaInfo::RcIndex(name);
}
std::size_t D(std::string_view name) {
    return *CAreaInfo::DdfIndex(name);
}

// Rounds up: CeilDiv(7, 2) gives 4 and CeilDiv(6, 2) gives 3. b must be nonzero, which callers
// ensure with constant divisors or zero-reference checks.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) {
    return a / b + (a % b ? 1 : 0);
}

// One group of eight tokens of a value list.
struct Group {
    // select is matched on its low 16 bits, reference is the frequency counts are formed against
    // (0 makes the group unusable), and each offN.maskN pair locates one calibration field.
    std::uint32_t select = 0, reference = 0, tol1 = 0, tol2 = 0;
    std::uint32_t off1 = 0, mask1 = 0, off2 = 0, mask2 = 0;
    std::string third; // the third token as written (the LIRC target may carry a divider)
};

// Reads groups until only blanks remain, in the order select, reference, third, tol2, off1.mask1,
// off2.mask2. tol1 comes from the third token, which LIRC reads as its target frequency instead.
std::vector<Group> Groups(std::string text) {
    std::vector<Group> out;
    while (!Trim(text).empty()) {
        Group g;
        g.select = String2Data(GetToken(text, ","));
        g.reference = String2Data(GetToken(text, ","));
        // A braced divider selection after the third token keeps its commas.
        if (text.find('{') != std::string::npos && text.find('{') < text.find(',')) {
            // With no comma ahead, find(',') is npos, so any brace counts. "5{1.2,3},7" gives the
            // third token "5{1.2,3}", and GetToken then drops the empty token before the next
            // comma.
            const std::size_t close = text.find('}');
            g.third = text.substr(0, close == std::string::npos ? text.size() : close + 1);
            text = close == std::string::npos ? "" : text.substr(close + 1);
            GetToken(text, ",");
        } else {
            g.third = GetToken(text, ",");
        }
        g.tol1 = String2Data(g.third);
        g.tol2 = String2Data(GetToken(text, ","));
        g.off1 = String2Data(GetToken(text, "."));
        g.mask1 = String2Data(GetToken(text, ","));
        g.off2 = String2Data(GetToken(text, "."));
        g.mask2 = String2Data(GetToken(text, ","));
        out.push_back(std::move(g));
    }
    return out;
}

// With any set, the first group wins whatever value is. The returned pointer is valid only while
// groups lives.
const Group* FindGroup(const std::vector<Group>& groups, bool any, std::uint32_t value) {
    for (const Group& g : groups)
        if (any || (g.select & 0xFFFF) == (value & 0xFFFF))
            return &g;
    return nullptr;
}

// Uses the same low-16-bit match as FindGroup, so 0x10001 in the list matches an option value of
// 1.
bool InList(const std::string& list, std::uint32_t value) {
    for (const std::string& t : SplitComma(list))
        if ((String2Data(t) & 0xFFFF) == (value & 0xFFFF))
            return true;
    return false;
}

bool IsQz30G(std::string_view name) {
    for (std::string_view n : {"QZ30G1", "QZ30G2", "QZ30G3", "QZ30G4"})
        if (name == n)
            return true;
    return false;
}

} // namespace

// The reference count of the writer's frequency measurement; 0 when the group's
// reference frequency is 0 (no count can be formed).
std::uint32_t CLathomApp::ReferenceCount(std::uint32_t target, std::uint32_t reference, ULONG writerType,
                                         unsigned chip, std::uint32_t* timer) const {
    if (reference == 0)
        return 0;
    const std::uint64_t f = reference, x = target;
    // Writer types 1, 3 and 5 count against 48000000 with no timer: target 2 against reference
    // 16000000 gives 6, truncated.
    if (writerType == 1 || writerType == 3 || writerType == 5) {
        if (timer)
            *timer = 0;
        return static_cast<std::uint32_t>(x * 48000000ull / f);
    }
    // Setting 3 is the timer value ParseTrimRC reads. Above 4000000 it is multiplied by the whole
    // ratio, so f = 16000000 gives 4 times and f = 6000000 gives 1 time.
    std::uint64_t t = m_area.GetSetting(3, chip);
    if (f > 4000000)
        t *= f / 4000000;
    // A target of exactly 1 picks the timer code by band of t (t = 300 gives 0xFE04). The count is
    // t * f / 1000000, rounded up, so t = 300 and f = 1000000 give 300.
    if (x == 1) {
        if (timer)
            *timer = t <= 256 ? 0xFF04 : t <= 512 ? 0xFE04 : t <= 768 ? 0xFD04 : 0xFC04;
        return static_cast<std::uint32_t>(CeilDiv(t * f, 1000000));
    }
    // Otherwise the count is t * x * 3000000 / f, rounded up: t = 100, x = 8 and f = 32000 give
    // 75000.
    if (timer)
        *timer = static_cast<std::uint32_t>(0xFFFF - t);
    return static_cast<std::uint32_t>(CeilDiv(t * x * 3000000ull, f));
}

int CLathomApp::BuildRCData(const WORD* option, WORD optionLen, ULONG writerType, unsigned chip) {
    if (!option || optionLen == 0)
        return kOk;
    CAreaInfo& a = m_area;
    // Half of optionLen is the word count. index() wraps a field only when words is a power of two
    // (8 words and field 0x1A give 2); otherwise the range checks below catch overruns.
    const std::uint32_t words = optionLen / 2;
    auto index = [&](std::uint32_t field) { return field & (words - 1); };

    // 1-2. Oscillator selection.
    const std::uint32_t oscIndex = index(a.GetRcValue(R("OSCAddr"), chip));
    if (oscIndex >= words)
        return kBadTrimRc;
    std::uint32_t osc = option[oscIndex] & a.GetRcValue(R("OSCMask"), chip);
    const std::string oscList = a.GetText(4, chip);
    // RC data is built only when the selected bits appear in the oscillator list (text 4).
    // Otherwise the build returns before the LIRC data is built too.
    m_rc.hircCode = InList(oscList, osc) ? 1 : 0;
    if (m_rc.hircCode == 0)
        return kOk;
    const std::string name = a.GetText(kTextBodyName, chip);
    // For these two bodies at these option words, bit 3 set with bit 4 clear counts as oscillator
    // value 0.
    if (((name == "QZ12S5" && oscIndex == 1) || (name == "QZ12S6" && oscIndex == 8)) && (osc & 0x08) &&
        !(osc & 0x10))
        osc = 0;
    // A nonzero setting 20 replaces the option bits with the list's first entry.
    if (a.GetSetting(20, chip) != 0) {
        std::string list = oscList;
        osc = String2Data(GetToken(list, ","));
    }
    a.SetRcValue(R("OSCValue"), osc, chip);

    // 3-5. Frequency selection and its groups.
    const std::uint32_t freqField = a.GetRcValue(R("RCFreqAddr"), chip);
    const std::uint32_t freqIndex = index(freqField);
    // A field or index of 0xFF means there are no frequency bits: freq stays 0 and FindGroup takes
    // the first group.
    const bool any = freqField == 0xFF || freqIndex == 0xFF;
    std::uint32_t freq = 0;
    if (!any) {
        if (freqIndex >= words)
            return kBadTrimRc;
        freq = option[freqIndex] & a.GetRcValue(R("RCFreqMask"), chip);
    }
    if (!a.GetText(kTextLowSpeedRc, chip).empty())
        BuildLIRCData(a.GetText(kTextLowSpeedRc, chip), option, optionLen, writerType, chip);
    const auto groups = Groups(a.GetText(5, chip));
    const Group* g = FindGroup(groups, any, freq);
    if (!g || g->reference == 0)
        return kBadIrcValue;
    const auto extGroups = Groups(a.GetText(kTextHighSpeedRc, chip));
    // The high-speed group is optional. A null ext skips the EXT program fields and makes both EXT
    // tolerances 0.
    const Group* ext = FindGroup(extGroups, any, freq);

    // 6-7. Program and calibration fields.
    a.SetRcValue(R("RCFreqValue"), freq, chip);
    a.SetSetting(kSetRefFrequency, g->reference, chip);
    const std::uint32_t v = a.GetSetting(kSetOptionChipAddr, chip), w = a.GetSetting(7, chip);
    // The program address is offset plus the option chip address. The calibration address is the
    // setting-7 base plus the low byte of that sum: 0x100, 3 and 0x60 give 0x103 and 0x63.
    auto program = [&](std::string_view prefix, std::uint32_t offset, std::uint32_t mask) {
        std::uint8_t size = 0, shift = 0;
        GetMaskShift(mask, size, shift);
        const std::string p(prefix);
        a.SetRcValue(R(p + "ProgramAddr"), offset + v, chip);
        a.SetRcValue(R(p + "ProgramSize"), size, chip);
        a.SetRcValue(R(p + "CalibrationSize"), size, chip);
        a.SetRcValue(R(p + "ProgramShift"), shift, chip);
        a.SetRcValue(R(p + "CalibrationShift"), shift, chip);
        a.SetRcValue(R(p + "CalibrationAddr"), w + ((offset + v) & 0xFF), chip);
    };
    program("R_", g->off1, g->mask1);
    if (g->mask2 != 0)
        program("C_", g->off2, g->mask2);
    if (ext) {
        program("R_EXT_", ext->off1, ext->mask1);
        program("C_EXT_", ext->off2, ext->mask2);
    }

    // 8-10. Reference count and tolerances.
    std::uint32_t timer = 0;
    std::uint64_t count = ReferenceCount(a.GetSetting(2, chip), g->reference, writerType, chip, &timer);
    std::uint32_t bodyFlag = a.GetDdfValue(D("BodyPropertyFlag"), chip);
    // Bit 0x02 marks a large count. QZ30G bodies compare the value while other bodies test bit 15,
    // so a count of 0x10000 is large only for QZ30G.
    const bool big = IsQz30G(name) ? count >= 0x8000 : (count & 0x8000) != 0;
    bodyFlag = big ? (bodyFlag | 0x02) : (bodyFlag & ~0x02u);
    std::uint32_t rTol = g->tol1 & 0xFFFF, rExtTol = ext ? ext->tol1 & 0xFFFF : 0;
    // Driver version 0 replaces the first tolerances with the stored ones. The tol2 values are
    // never replaced.
    if (m_driverVersion == 0) {
        rTol = m_rTolLow;
        rExtTol = m_rTolHigh;
    }
    // The first pair of tolerances is per 1000 of the count and the EXT pair per 100000, rounded
    // up: 10 at count 6000 gives 60.
    std::uint64_t tol[4] = {CeilDiv(rTol * count, 1000), CeilDiv((g->tol2 & 0xFFFF) * count, 1000),
                            CeilDiv(rExtTol * count, 100000),
                            CeilDiv((ext ? ext->tol2 & 0xFFFF : 0) * count, 100000)};

    // 11. Page-buffer scaling.
    if (a.GetDdfValue(D("DataPagebufferSize"), chip) != 0) {
        // With setting 22, QZ30G bodies outside trim type 3 divide counts from 0x8000 by 4, or by
        // 12 when a quarter is still at least 0x8000 (0x30000 gives 12). Other bodies divide by 4
        // and mark version 0x12. Without setting 22, only the version is marked.
        std::uint64_t divisor = 1;
        if (a.GetSetting(22, chip) != 0) {
            if (IsQz30G(name) && (m_rc.trimType & 3) != 3) {
                if (count >= 0x8000)
                    divisor = count / 4 >= 0x8000 ? 12 : 4;
            } else if (count >= 0x8000) {
                divisor = 4;
                a.SetDdfValue(kVersion, 0x12, chip);
            }
        } else {
            a.SetDdfValue(kVersion, 0x12, chip);
        }
        if (divisor > 1) {
            // The tolerances were rounded up from the full count and are divided here with
            // truncation.
            count /= divisor;
            for (auto& t : tol)
                t /= divisor;
        }
        bodyFlag = divisor > 1 ? (bodyFlag | 0x80) : (bodyFlag & ~0x80u);
    }
    a.SetDdfValue(D("BodyPropertyFlag"), bodyFlag, chip);

    // 12.
    a.SetRcValue(R("IRCTimer"), timer, chip);
    a.SetRcValue(R("R_Count"), static_cast<std::uint32_t>(count), chip);
    a.SetRcValue(R("C_Count"), static_cast<std::uint32_t>(count), chip);
    a.SetRcValue(R("R_Tolerance"), static_cast<std::uint32_t>(tol[0]), chip);
    a.SetRcValue(R("C_Tolerance"), static_cast<std::uint32_t>(tol[1]), chip);
    a.SetRcValue(R("R_EXT_Tolerance"), static_cast<std::uint32_t>(tol[2]), chip);
    a.SetRcValue(R("C_EXT_Tolerance"), static_cast<std::uint32_t>(tol[3]), chip);

    // 13. Ready times by the VDD bit.
    const std::uint32_t vddIndex = a.GetSetting(12, chip);
    // This check comes after the counts are written, so a bad VDD index returns with them already
    // in place.
    if (vddIndex >= words)
        return kBadTrimRc;
    const bool vdd = (option[vddIndex] & a.GetSetting(13, chip)) != 0;
    // A set VDD bit picks settings 10 and 11 as the ready times; a clear bit picks 8 and 9.
    a.SetRcValue(R("FreqReadyTime"), a.GetSetting(vdd ? 10 : 8, chip), chip);
    a.SetRcValue(R("FreqReadyTime2"), a.GetSetting(vdd ? 11 : 9, chip), chip);
    const std::uint32_t cal = a.GetRcValue(R("CalibrationFlag"), chip);
    a.SetRcValue(R("CalibrationFlag"), vdd ? (cal | 0x80) : (cal & 0x7F), chip);

    // 14-15. Messages and the trim voltage.
    if (g->reference >= 1000000) {
        if ((m_rc.trimType & 3) != 3)
            m_rc.trimType = 1;
        m_rc.hircMHz = 1;
        m_rc.hircFreq = static_cast<float>(g->reference * 0.000001);
    } else if ((m_rc.trimType & 3) == 3) {
        m_rc.hircMHz = 0;
        m_rc.hircFreq = static_cast<float>(g->reference * 0.001);
    } else {
        m_rc.trimType = 2;
        m_rc.lircMHz = 0;
        m_rc.lircFreq = static_cast<float>(g->reference * 0.001);
    }
    m_rc.hircKind = a.GetSetting(kSetProgramIndex, chip) == 15 ? 3 : (vdd ? 3 : 5);
    // A nonzero trim voltage is kept, so whichever of this and BuildMIRCData runs first sets it.
    if (a.GetRcValue(R("TrimRCVDD"), chip) == 0)
        a.SetRcValue(R("TrimRCVDD"), vdd ? 0x0300 : 0x0500, chip);

    // 16.
    a.SetRcValue(R("Length"), 52, chip);
    a.SetSetting(kSetHasRcData, 1, chip);
    // MIRCLength always goes to chip 0, and RCDataCount below depends only on whether chip 1
    // exists.
    a.SetRcValue(R("MIRCLength"), 59, 0);
    a.SetRcValue(R("NewFormatSize"), 11, chip);
    a.SetRcValue(R("RCDataCount"), a.HasChip(1) ? 1 : 0, chip);
    return kOk;
}

// The text is read as "offset.mask,{groups},...,modeOffset,modeMask". After GetBraced, one
// GetToken drops the text up to the next comma.
int CLathomApp::BuildLIRCData(std::string text, const WORD* option, WORD optionLen, ULONG writerType,
                              unsigned chip) {
    if (!option || optionLen == 0)
        return kOk;
    CAreaInfo& a = m_area;
    const std::uint32_t words = optionLen / 2;
    const std::uint32_t offset = String2Data(GetToken(text, "."));
    const std::uint32_t mask = String2Data(GetToken(text, ","));
    const std::string list = GetBraced(text);
    GetToken(text, ",");
    const std::uint32_t modeOffset = String2Data(GetToken(text, ","));
    const std::uint32_t modeMask = String2Data(GetToken(text, ","));

    // The offset carries no base here; LIRCFreqAddr adds the setting-7 base to the wrapped index
    // afterwards.
    const std::uint32_t idx = offset & (words - 1);
    const bool any = offset == 0xFF || idx == 0xFF;
    std::uint32_t value = 0;
    if (!any) {
        if (idx >= words)
            return kBadTrimRc;
        value = option[idx] & mask;
    }
    const auto groups = Groups(list);
    const Group* g = FindGroup(groups, any, value);
    if (!g || g->reference == 0)
        return kBadIrcValue;
    std::string third = g->third;
    // The target may carry a braced divider selection, which TakeFrequency stores under the LIRC
    // value field.
    const std::uint32_t target = TakeFrequency(third, 1, chip);

    const std::uint32_t s6 = a.GetSetting(kSetOptionChipAddr, chip), s7 = a.GetSetting(7, chip);
    a.SetRcValue(R("LIRCFreqAddr"), s7 + idx, chip);
    a.SetRcValue(R("LIRCFreqMask"), mask, chip);
    auto program = [&](std::string_view prefix, std::uint32_t off, std::uint32_t m) {
        std::uint8_t size = 0, shift = 0;
        GetMaskShift(m, size, shift);
        const std::string p(prefix);
        a.SetRcValue(R(p + "ProgramAddr"), off + s6, chip);
        a.SetRcValue(R(p + "ProgramSize"), size, chip);
        a.SetRcValue(R(p + "CalibrationSize"), size, chip);
        a.SetRcValue(R(p + "ProgramShift"), shift, chip);
        a.SetRcValue(R(p + "CalibrationShift"), shift, chip);
        a.SetRcValue(R(p + "CalibrationAddr"), s7 + ((off + s6) & 0xFF), chip);
    };
    // L_ is always written; H_ is written only for chip 1, even when mask2 is 0.
    program("L_", g->off1, g->mask1);
    if (chip == 1)
        program("H_", g->off2, g->mask2);

    std::uint64_t count = ReferenceCount(target, g->reference, writerType, chip, nullptr);
    std::uint32_t flag2 = a.GetDdfValue(D("BodyPropertyFlag2"), chip) & ~0x18u;
    // Counts from 0x8000 are divided by 4, or by 12 when a quarter still reaches 0x8000, with bit
    // 0x08 or 0x10 recording which. For example, 0x9000 becomes 0x2400 with bit 0x08.
    if (count >= 0x8000) {
        const bool twelve = count / 4 >= 0x8000;
        count /= twelve ? 12 : 4;
        flag2 |= twelve ? 0x10 : 0x08;
    }
    a.SetDdfValue(D("BodyPropertyFlag2"), flag2, chip);
    m_rc.lircMHz = g->reference >= 1000000 ? 1 : 0;
    m_rc.lircFreq = static_cast<float>(g->reference * (m_rc.lircMHz ? 0.000001 : 0.001));
    // Only tol2 is used, per 10000 of the divided count and rounded up: 50 at count 9216 gives 47.
    a.SetRcValue(R("LIRCTolerance"), static_cast<std::uint32_t>(CeilDiv((g->tol2 & 0xFFFF) * count, 10000)),
                 chip);
    a.SetRcValue(R("LIRCFreqValue"), value, chip);
    a.SetRcValue(R("IRCModeAddr"), s6 + modeOffset, chip);
    a.SetRcValue(R("IRCModeMask"), modeMask, chip);
    a.SetRcValue(R("LIRCCount"), static_cast<std::uint32_t>(count), chip);
    return kOk;
}

int CLathomApp::BuildMIRCData(const WORD* option, WORD optionLen, ULONG writerType, unsigned chip) {
    (void)writerType; // the MIRC count is the same for every writer
    if (!option || optionLen == 0)
        return kOk;
    CAreaInfo& a = m_area;
    const std::uint32_t words = optionLen / 2;
    auto index = [&](std::uint32_t field) { return field & (words - 1); };

    const std::uint32_t oscIndex = index(a.GetRcValue(R("MIRCOSCAddr"), chip));
    if (oscIndex >= words)
        return kBadTrimRc;
    const std::uint32_t osc = option[oscIndex] & a.GetRcValue(R("MIRCOSCMask"), chip);
    // Text 9 is the MIRC oscillator list. When there is no match, no MIRC data is built.
    m_rc.mircCode = InList(a.GetText(9, chip), osc) ? 1 : 0;
    if (m_rc.mircCode == 0)
        return kOk;
    a.SetRcValue(R("MIRCOSCValue"), osc, chip);

    const std::uint32_t freqField = a.GetRcValue(R("MIRCFreqAddr"), chip);
    const std::uint32_t freqIndex = index(freqField);
    const bool any = freqField == 0xFF || freqIndex == 0xFF;
    std::uint32_t freq = 0;
    if (!any) {
        if (freqIndex >= words)
            return kBadTrimRc;
        freq = option[freqIndex] & a.GetRcValue(R("MIRCFreqMask"), chip);
    }
    const auto groups = Groups(a.GetText(10, chip));
    const Group* g = FindGroup(groups, any, freq);
    if (!g || g->reference == 0)
        return kBadIrcValue;

    a.SetRcValue(R("MIRCFreqValue"), freq, chip);
    const std::uint32_t v = a.GetSetting(kSetOptionChipAddr, chip), w = a.GetSetting(7, chip);
    auto program = [&](std::string_view prefix, std::uint32_t offset, std::uint32_t mask) {
        std::uint8_t size = 0, shift = 0;
        GetMaskShift(mask, size, shift);
        const std::string p(prefix);
        a.SetRcValue(R(p + "ProgramAddr"), offset + v, chip);
        a.SetRcValue(R(p + "ProgramSize"), size, chip);
        a.SetRcValue(R(p + "CalibrationSize"), size, chip);
        a.SetRcValue(R(p + "ProgramShift"), shift, chip);
        a.SetRcValue(R(p + "CalibrationShift"), shift, chip);
        a.SetRcValue(R(p + "CalibrationAddr"), w + ((offset + v) & 0xFF), chip);
    };
    program("MIRC_R_", g->off1, g->mask1);
    if (g->mask2 != 0)
        program("MIRC_C_", g->off2, g->mask2);

    // Every writer uses this count: setting 33 = 2 against 24000000 gives 4.
    std::uint64_t count = static_cast<std::uint64_t>(a.GetSetting(33, chip)) * 48000000ull / g->reference;
    // Bit 1 of setting 42 selects tolerances per 1000 instead of per 10000.
    const std::uint64_t divisor = (a.GetSetting(42, chip) & 0x02) ? 1000 : 10000;
    const std::uint32_t rTol = m_driverVersion == 0 ? m_rTolLow : (g->tol1 & 0xFFFF);
    std::uint64_t tol[2] = {CeilDiv(rTol * count, divisor), CeilDiv((g->tol2 & 0xFFFF) * count, divisor)};
    std::uint32_t flag3 = a.GetDdfValue(D("BodyPropertyFlag3"), chip) & ~0x0Cu;
    // Scaling needs a page buffer, setting 22 and a count from 0x8000. It follows the 4-or-12 rule
    // of BuildLIRCData, with bits 0x04 and 0x08, and divides the rounded tolerances with
    // truncation.
    if (a.GetDdfValue(D("DataPagebufferSize"), chip) != 0 && a.GetSetting(22, chip) != 0 && count >= 0x8000) {
        const bool twelve = count / 4 >= 0x8000;
        const std::uint64_t d = twelve ? 12 : 4;
        count /= d;
        tol[0] /= d;
        tol[1] /= d;
        flag3 |= twelve ? 0x08 : 0x04;
    }
    a.SetDdfValue(D("BodyPropertyFlag3"), flag3, chip);
    a.SetRcValue(R("MIRCTimer"), 0, chip);
    a.SetRcValue(R("MIRC_R_Count"), static_cast<std::uint32_t>(count), chip);
    a.SetRcValue(R("MIRC_C_Count"), static_cast<std::uint32_t>(count), chip);
    a.SetRcValue(R("MIRC_R_Tolerance"), static_cast<std::uint32_t>(tol[0]), chip);
    a.SetRcValue(R("MIRC_C_Tolerance"), static_cast<std::uint32_t>(tol[1]), chip);

    // As in BuildRCData, the VDD check comes after the counts are written; settings 39 and 40
    // locate the VDD bit.
    const std::uint32_t vddIndex = a.GetSetting(39, chip);
    if (vddIndex >= words)
        return kBadTrimRc;
    const bool vdd = (option[vddIndex] & a.GetSetting(40, chip)) != 0;
    a.SetRcValue(R("MIRCFreqReadyTime"), a.GetSetting(vdd ? 37 : 35, chip), chip);
    a.SetRcValue(R("MIRCFreqReadyTime2"), a.GetSetting(vdd ? 38 : 36, chip), chip);
    const std::uint32_t cal = a.GetRcValue(R("MIRCCalibrationFlag"), chip);
    a.SetRcValue(R("MIRCCalibrationFlag"), vdd ? (cal | 0x80) : (cal & 0x7F), chip);

    m_rc.mircMHz = g->reference >= 1000000 ? 1 : 0;
    m_rc.mircFreq = static_cast<float>(g->reference * (m_rc.mircMHz ? 0.000001 : 0.001));
    m_rc.mircKind = a.GetSetting(kSetProgramIndex, chip) == 15 ? 3 : (vdd ? 3 : 5);
    if (a.GetRcValue(R("TrimRCVDD"), chip) == 0)
        a.SetRcValue(R("TrimRCVDD"), vdd ? 0x0300 : 0x0500, chip);
    // Bit 2 marks MIRC data and keeps the HIRC trim type in the low bits.
    m_rc.trimType |= 0x04;
    a.SetSetting(43, 1, chip);
    a.SetRcValue(R("Length"), 52, chip);
    a.SetSetting(kSetHasRcData, 1, chip);
    a.SetRcValue(R("MIRCLength"), 59, 0);
    a.SetRcValue(R("NewFormatSize"), 11, chip);
    a.SetRcValue(R("RCDataCount"), a.HasChip(1) ? 1 : 0, chip);
    return kOk;
}

} // namespace lathom
