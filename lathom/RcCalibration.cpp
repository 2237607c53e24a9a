#include "lathom/RcCalibration.h"

#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/RcArea.h"
#include "lathom/RcTrimSections.h"
#include "lathom/TextUtil.h"
#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/WriterModels.h"

#include <optional>

namespace lathom {

namespace {

constexpr std::uint64_t kFastWindow = 48'000'000;
constexpr std::uint64_t kTimerUnit = 4'000'000;
constexpr std::uint32_t kLargeCount = 0x8000;
constexpr std::uint32_t kAnyGroup = 0xFF;

std::optional<std::uint64_t> Mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

bool IsFastWriter(ULONG writerType) {
    return writer::ModelOf(writerType).countsRcAtReference;
}

// The option image as 16-bit words; its byte length is cut to 16 bits.
class OptionWords {
public:
    OptionWords(const WORD* words, ULONG byteLen)
        : m_words(words), m_count(static_cast<WORD>(byteLen) / 2u),
          m_empty(!words || static_cast<WORD>(byteLen) == 0) {}
    bool Empty() const { return m_empty; }
    // Index of an address field in the option words (its low bits).
    std::uint32_t IndexOf(std::uint32_t address) const { return address & (m_count - 1u); }
    bool Holds(std::uint32_t index) const { return index < m_count; }
    WORD operator[](std::uint32_t index) const { return m_words[index]; }

private:
    const WORD* m_words;
    std::uint32_t m_count;
    bool m_empty;
};

// One group of eight tokens of a frequency list.
struct RcGroup {
    std::uint32_t select = 0;
    std::uint32_t reference = 0;
    FrequencyToken third; // R tolerance, R extension tolerance, or the LIRC target
    std::uint32_t fourth = 0;
    std::uint32_t offsetA = 0, maskA = 0; // R, R extension or L
    std::uint32_t offsetB = 0, maskB = 0; // C, C extension or H
};

// The first group whose selection value is `select`; with no selection, the first group.
std::optional<RcGroup> FindGroup(std::string list, std::optional<std::uint32_t> select) {
    while (!Trim(list).empty()) {
        RcGroup g;
        g.select = String2Data(GetToken(list, ","));
        g.reference = String2Data(GetToken(list, ","));
        g.third = TakeFrequencyToken(list);
        g.fourth = String2Data(GetToken(list, ","));
        g.offsetA = String2Data(GetToken(list, "."));
        g.maskA = String2Data(GetToken(list, ","));
        g.offsetB = String2Data(GetToken(list, "."));
        g.maskB = String2Data(GetToken(list, ","));
        if (!select || g.select == *select)
            return g;
    }
    return std::nullopt;
}

bool ListHolds(std::string list, std::uint32_t value) {
    while (!Trim(list).empty())
        if (static_cast<std::uint16_t>(String2Data(GetToken(list, ","))) == static_cast<std::uint16_t>(value))
            return true;
    return false;
}

// Calibration and program place of one trimmed bit field. The six fields follow each
// other in this order for every oscillator.
void WriteTrimPlace(RcFields& rc, std::size_t calibrationAddr, std::uint32_t offset, std::uint32_t mask,
                    std::uint32_t optionAddr, std::uint32_t base) {
    std::uint8_t size = 0, shift = 0;
    GetMaskShift(mask, size, shift);
    const std::uint32_t program = offset + optionAddr;
    rc.Set(calibrationAddr, base + (program & 0xFF));
    rc.Set(calibrationAddr + 1, size);
    rc.Set(calibrationAddr + 2, shift);
    rc.Set(calibrationAddr + 3, program);
    rc.Set(calibrationAddr + 4, size);
    rc.Set(calibrationAddr + 5, shift);
}
static_assert(RcField("R_ProgramShift") == RcField("R_CalibrationAddr") + 5 &&
              RcField("C_ProgramShift") == RcField("C_CalibrationAddr") + 5 &&
              RcField("R_EXT_ProgramShift") == RcField("R_EXT_CalibrationAddr") + 5 &&
              RcField("C_EXT_ProgramShift") == RcField("C_EXT_CalibrationAddr") + 5 &&
              RcField("L_ProgramShift") == RcField("L_CalibrationAddr") + 5 &&
              RcField("H_ProgramShift") == RcField("H_CalibrationAddr") + 5 &&
              RcField("MIRC_R_ProgramShift") == RcField("MIRC_R_CalibrationAddr") + 5 &&
              RcField("MIRC_C_ProgramShift") == RcField("MIRC_C_CalibrationAddr") + 5);

void SetDdfBit(CAreaInfo& area, std::size_t index, unsigned bit, bool on, unsigned chip) {
    const std::uint32_t v = area.GetDdfValue(index, chip);
    area.SetDdfValue(index, on ? (v | (1u << bit)) : (v & ~(1u << bit)), chip);
}

// The ICs whose large counts may be divided by 12 rather than 4.
bool IsG3Family(std::string_view name) {
    return name == "QZ30G1" || name == "QZ30G2" || name == "QZ30G3" || name == "QZ30G4";
}

// The frequency selection of an oscillator: the masked option value, or none when
// the description lets any group match (index 0xFF). Only the index says so: an
// address that merely happens to be 0xFF (a calibration base of 0xFF, or an option
// area at 0) still selects by its word, or the user's choice would be ignored.
int ReadFrequencySelection(const OptionWords& words, std::uint32_t address, std::uint32_t mask,
                           std::optional<std::uint32_t>& select) {
    const std::uint32_t index = words.IndexOf(address);
    if (index == kAnyGroup) {
        select.reset();
        return kOk;
    }
    if (!words.Holds(index))
        return kBadTrimRc;
    select = words[index] & mask;
    return kOk;
}

// The oscillator the options select: the masked word at the oscillator address.
struct OscSelection {
    std::uint32_t index = 0; // of the word in the options
    std::uint32_t value = 0;
    bool calibrated = false; // the description lists the value among its oscillators
};

// kBadTrimRc when the options do not hold the oscillator address.
int ReadOscSelection(const OptionWords& words, const RcFields& rc, std::size_t addrField,
                     std::size_t maskField, const std::string& values, OscSelection& out) {
    out.index = words.IndexOf(rc.Get(addrField));
    if (!words.Holds(out.index))
        return kBadTrimRc;
    out.value = words[out.index] & rc.Get(maskField);
    out.calibrated = ListHolds(values, out.value);
    return kOk;
}

// The places of a group's trimmed fields: the first (R) always, the second (C)
// only when the group describes it.
void WriteGroupPlaces(RcFields& rc, const RcGroup& group, std::size_t first, std::size_t second,
                      std::uint32_t optionAddr, std::uint32_t base) {
    WriteTrimPlace(rc, first, group.offsetA, group.maskA, optionAddr, base);
    if (group.maskB != 0)
        WriteTrimPlace(rc, second, group.offsetB, group.maskB, optionAddr, base);
}

// The measurement the writer runs for one oscillator (HIRC and MIRC alike): its
// timer, the count of both fields and their tolerances.
struct MeasurementFields {
    std::size_t timer, rCount, cCount, rTolerance, cTolerance;
};

void SetMeasurement(RcFields& rc, const MeasurementFields& f, std::uint64_t timer, std::uint64_t count,
                    std::uint64_t rTolerance, std::uint64_t cTolerance) {
    rc.Set(f.timer, timer);
    rc.Set(f.rCount, count);
    rc.Set(f.cCount, count);
    rc.Set(f.rTolerance, rTolerance);
    rc.Set(f.cTolerance, cTolerance);
}

// Where the supply bit of one oscillator lies and where the ready times it
// chooses go (HIRC and MIRC alike).
struct ReadyTimeFields {
    unsigned vddIndex, vddMask, ready; // settings; the four ready times follow `ready`
    std::size_t readyTime, readyTime2, calibrationFlag;
};

// The supply the chip is trimmed at decides the ready times; bit 7 of the
// calibration flag tells it. kBadTrimRc when the options do not hold the VDD word.
int SetReadyTimes(const OptionWords& words, RcFields& rc, const ReadyTimeFields& f, bool& vdd) {
    const std::uint32_t vddIndex = rc.Setting(f.vddIndex);
    if (!words.Holds(vddIndex))
        return kBadTrimRc;
    vdd = (words[vddIndex] & rc.Setting(f.vddMask)) != 0;
    rc.Set(f.readyTime, rc.Setting(vdd ? f.ready + 2 : f.ready));
    rc.Set(f.readyTime2, rc.Setting(vdd ? f.ready + 3 : f.ready + 1));
    rc.SetBit(f.calibrationFlag, 7, vdd);
    return kOk;
}

void SetMessageFrequency(std::uint32_t f, float& freq, int& isMHz) {
    isMHz = f >= 1'000'000 ? 1 : 0;
    freq = static_cast<float>(isMHz ? f / 1e6 : f / 1e3);
}

} // namespace

int ComputeReferenceCount(ULONG writerType, std::uint32_t x, std::uint32_t t, std::uint32_t f, RcCount& out,
                          bool timed) {
    if (f == 0)
        return kBadIrcValue;
    out = {};
    if (IsFastWriter(writerType)) {
        out.count = x * kFastWindow / f;
        return kOk;
    }
    std::uint64_t ticks = t;
    if (f > kTimerUnit)
        ticks *= f / kTimerUnit;
    if (x == 1) {
        const auto product = Mul(ticks, f);
        if (!product)
            return kBadTrimRc;
        out.count = CeilDiv(*product, 1'000'000);
        out.timer = ticks <= 256 ? 0xFF04 : ticks <= 512 ? 0xFE04 : ticks <= 768 ? 0xFD04 : 0xFC04;
        return kOk;
    }
    // The writer counts ticks up to the timer's overflow: more than it holds cannot
    // be measured.
    if (timed && ticks > 0xFFFF)
        return kBadTrimRc;
    const auto scaled = Mul(ticks, x);
    const auto product = scaled ? Mul(*scaled, 3'000'000) : std::nullopt;
    if (!product)
        return kBadTrimRc;
    out.count = CeilDiv(*product, f);
    out.timer = static_cast<std::uint16_t>(0xFFFF - ticks);
    return kOk;
}

bool ScaleTolerance(std::uint32_t tolerance, std::uint64_t count, std::uint32_t divisor, std::uint64_t& out) {
    const auto product = Mul(tolerance & 0xFFFF, count);
    if (!product || divisor == 0)
        return false;
    out = CeilDiv(*product, divisor);
    return true;
}

int CLathomApp::BuildRCData(const WORD* option, WORD optionLen, ULONG writerType, unsigned chip) {
    const OptionWords words(option, optionLen);
    if (words.Empty())
        return kOk;
    CAreaInfo& area = m_area;
    RcFields rc(area, chip);
    RcMessageState& msg = m_rc;

    // The oscillator the options select. One the description does not calibrate
    // needs no RC data at all: the caller learns it from the message code alone.
    const std::string oscValues = rc.Text(kTextHircOscValues);
    OscSelection selected;
    if (const int code =
            ReadOscSelection(words, rc, RcField("OSCAddr"), RcField("OSCMask"), oscValues, selected);
        code != kOk)
        return code;
    msg.hircCode = selected.calibrated ? 1 : 0;
    if (msg.hircCode == 0)
        return kOk;
    const std::uint32_t oscIndex = selected.index;
    std::uint32_t osc = selected.value;

    // These two ICs report some selections differently from the oscillator they
    // actually run, so the stored selection is corrected before the writer sees it.
    const std::string icName = area.GetText(kTextBodyName, chip);
    if (((icName == "QZ12S5" && oscIndex == 1) || (icName == "QZ12S6" && oscIndex == 8)) && (osc & 0x08) &&
        !(osc & 0x10))
        osc = 0;
    if (rc.Setting(kSetFixedOscSelect) != 0) {
        std::string list = oscValues;
        osc = String2Data(GetToken(list, ","));
    }
    rc.Set(RcField("OSCValue"), osc);

    // The frequency the options select; a low-speed oscillator described beside it
    // gets its own data now, from the same option words.
    std::optional<std::uint32_t> select;
    if (const int code = ReadFrequencySelection(words, rc.Get(RcField("RCFreqAddr")),
                                                rc.Get(RcField("RCFreqMask")), select);
        code != kOk)
        return code;
    if (const std::string lirc = rc.Text(kTextLowSpeedRc); !Trim(lirc).empty())
        BuildLIRCData(lirc, option, optionLen, writerType, chip);

    // The calibration group of that frequency, and the extension group of the same
    // selection; without a group there is nothing to trim against.
    const std::optional<RcGroup> group = FindGroup(rc.Text(kTextHircFreqGroups), select);
    if (!group)
        return kBadIrcValue;
    const std::optional<RcGroup> ext = FindGroup(rc.Text(kTextHighSpeedRc), select);

    // Where the trimmed bits lie in the option words, so the writer can store its
    // result there; the second (C) place and the extension places only when described.
    const std::uint32_t f = group->reference;
    rc.Set(RcField("RCFreqValue"), select.value_or(0));
    rc.SetSetting(kSetRefFrequency, f);
    const std::uint32_t optionAddr = area.GetSetting(kSetOptionChipAddr, chip);
    const std::uint32_t base = rc.Setting(kSetCalibrationBase);
    WriteGroupPlaces(rc, *group, RcField("R_CalibrationAddr"), RcField("C_CalibrationAddr"), optionAddr,
                     base);
    if (ext) {
        WriteTrimPlace(rc, RcField("R_EXT_CalibrationAddr"), ext->offsetA, ext->maskA, optionAddr, base);
        WriteTrimPlace(rc, RcField("C_EXT_CalibrationAddr"), ext->offsetB, ext->maskB, optionAddr, base);
    }

    // The count the writer expects to measure at the reference frequency; a large one
    // is flagged in the body properties.
    RcCount ref;
    if (const int code = ComputeReferenceCount(writerType, rc.Setting(kSetHircFrequency),
                                               rc.Setting(kSetHircTimer), f, ref);
        code != kOk)
        return code;
    std::uint64_t count = ref.count;
    SetDdfBit(area, layout::DdfField("BodyPropertyFlag"), 1,
              IsG3Family(icName) ? count >= kLargeCount : (count & 0x8000) != 0, chip);

    // Tolerances, given per mille of the count (the extensions in finer steps); an old
    // driver file gives them once for all groups instead of per group.
    std::uint32_t tolR = group->third.frequency, tolRExt = ext ? ext->third.frequency : 0;
    if (m_driverVersion == 0) {
        tolR = m_rTolLow;
        tolRExt = m_rTolHigh;
    }
    std::uint64_t tol[4] = {};
    if (!ScaleTolerance(tolR, count, 1000, tol[0]) || !ScaleTolerance(group->fourth, count, 1000, tol[1]) ||
        !ScaleTolerance(ext ? tolRExt : 0, count, 100'000, tol[2]) ||
        !ScaleTolerance(ext ? ext->fourth : 0, count, 100'000, tol[3]))
        return kBadTrimRc;

    // Writers with a page buffer take large counts divided down, with the tolerances
    // divided alike so that they keep their share of the count.
    if (area.GetDdfValue(layout::DdfField("DataPagebufferSize"), chip) != 0) {
        // The four G3 ICs may divide by 12 and keep their version; the others (and
        // those four trimming both oscillators) divide by 4 and mark version 0x12.
        unsigned divisor = 0;
        bool markVersion = rc.Setting(kSetRCountDivider) == 0;
        if (!markVersion && count >= kLargeCount) {
            if (IsG3Family(icName) && (msg.trimType & 3) != 3) {
                divisor = count / 4 >= kLargeCount ? 12 : 4;
            } else {
                divisor = 4;
                markVersion = true;
            }
        }
        if (markVersion)
            area.SetDdfValue(layout::kVersion, 0x12, chip);
        if (divisor != 0) {
            count /= divisor;
            for (auto& t : tol)
                t /= divisor;
        }
        SetDdfBit(area, layout::DdfField("BodyPropertyFlag"), 7, divisor != 0, chip);
    }

    // The measurement the writer runs: its timer, the count and the tolerances.
    SetMeasurement(rc,
                   {RcField("IRCTimer"), RcField("R_Count"), RcField("C_Count"), RcField("R_Tolerance"),
                    RcField("C_Tolerance")},
                   ref.timer, count, tol[0], tol[1]);
    rc.Set(RcField("R_EXT_Tolerance"), tol[2]);
    rc.Set(RcField("C_EXT_Tolerance"), tol[3]);

    // The supply the chip is trimmed at decides the ready times.
    bool vdd = false;
    if (const int code =
            SetReadyTimes(words, rc,
                          {kSetHircVddIndex, kSetHircVddMask, kSetHircReady, RcField("FreqReadyTime"),
                           RcField("FreqReadyTime2"), RcField("CalibrationFlag")},
                          vdd);
        code != kOk)
        return code;

    // What the user is told: the frequency in MHz or kHz, and which oscillators are
    // trimmed (a low-speed one already counted keeps the "both" kind).
    if (f >= 1'000'000) {
        if ((msg.trimType & 3) != 3)
            msg.trimType = 1;
        SetMessageFrequency(f, msg.hircFreq, msg.hircMHz);
    } else if ((msg.trimType & 3) == 3) {
        msg.hircMHz = 0;
        msg.hircFreq = static_cast<float>(f / 1e3);
    } else {
        msg.trimType = 2;
        msg.lircMHz = 0;
        msg.lircFreq = static_cast<float>(f / 1e3);
    }
    msg.hircKind = (area.GetSetting(kSetProgramIndex, chip) == 15 || vdd) ? 3 : 5;

    // The trim voltage, 3.0 or 5.0 V by the supply, unless the caller set one.
    if (rc.Get(RcField("TrimRCVDD")) == 0)
        rc.Set(RcField("TrimRCVDD"), vdd ? 0x0300 : 0x0500);

    // Only now is the RC data complete: its group lengths go into the area and the
    // area is marked as holding RC data.
    MarkRcDataBuilt(area, chip);
    return kOk;
}

int CLathomApp::BuildLIRCData(std::string text, const WORD* option, WORD optionLen, ULONG writerType,
                              unsigned chip) {
    const OptionWords words(option, optionLen);
    if (words.Empty())
        return kOk;
    CAreaInfo& area = m_area;
    RcFields rc(area, chip);
    RcMessageState& msg = m_rc;

    const std::uint32_t freqOffset = String2Data(GetToken(text, "."));
    const std::uint32_t freqMask = String2Data(GetToken(text, ","));
    const std::string groups = GetBraced(text);
    TrimLeadingCommas(text);
    const std::uint32_t modeOffset = String2Data(GetToken(text, ","));
    const std::uint32_t modeMask = String2Data(GetToken(text, ","));

    // The low-speed frequency the options select and its calibration group; the
    // group may also choose a clock divider, and gives where the trimmed bits lie.
    std::optional<std::uint32_t> select;
    if (const int code = ReadFrequencySelection(words, freqOffset, freqMask, select); code != kOk)
        return code;
    const std::optional<RcGroup> group = FindGroup(groups, select);
    if (!group)
        return kBadIrcValue;
    if (!group->third.dividerSelect.empty())
        ApplyDividerSelect(m_area, group->third.dividerSelect, kLirc, chip);
    const std::uint32_t optionAddr = area.GetSetting(kSetOptionChipAddr, chip);
    const std::uint32_t base = rc.Setting(kSetCalibrationBase);
    rc.Set(RcField("LIRCFreqAddr"), base + words.IndexOf(freqOffset));
    rc.Set(RcField("LIRCFreqMask"), freqMask);
    WriteTrimPlace(rc, RcField("L_CalibrationAddr"), group->offsetA, group->maskA, optionAddr, base);
    if (chip == 1)
        WriteTrimPlace(rc, RcField("H_CalibrationAddr"), group->offsetB, group->maskB, optionAddr, base);

    // The reference count at the group's frequency; a count of 0x8000 or more is
    // divided by 4 or 12 and the divider flagged, so the writer can undo it.
    const std::uint32_t f = group->reference;
    RcCount ref;
    if (const int code = ComputeReferenceCount(writerType, group->third.frequency, rc.Setting(kSetHircTimer),
                                               f, ref, false);
        code != kOk)
        return code;
    std::uint64_t count = ref.count;
    SetDdfBit(area, layout::DdfField("BodyPropertyFlag2"), 3, false, chip);
    SetDdfBit(area, layout::DdfField("BodyPropertyFlag2"), 4, false, chip);
    if (count >= kLargeCount) {
        const bool byTwelve = count / 4 >= kLargeCount;
        count /= byTwelve ? 12 : 4;
        SetDdfBit(area, layout::DdfField("BodyPropertyFlag2"), byTwelve ? 4 : 3, true, chip);
    }

    // What the user is told, and the measurement the writer runs.
    SetMessageFrequency(f, msg.lircFreq, msg.lircMHz);
    std::uint64_t tolerance = 0;
    if (!ScaleTolerance(group->fourth, count, 10'000, tolerance))
        return kBadTrimRc;
    rc.Set(RcField("LIRCTolerance"), tolerance);
    rc.Set(RcField("LIRCFreqValue"), select.value_or(0));
    rc.Set(RcField("IRCModeAddr"), optionAddr + modeOffset);
    rc.Set(RcField("IRCModeMask"), modeMask);
    rc.Set(RcField("LIRCCount"), count);
    return kOk;
}

int CLathomApp::BuildMIRCData(const WORD* option, WORD optionLen, ULONG /*writerType*/, unsigned chip) {
    const OptionWords words(option, optionLen);
    if (words.Empty())
        return kOk;
    CAreaInfo& area = m_area;
    RcFields rc(area, chip);
    RcMessageState& msg = m_rc;

    OscSelection selected;
    if (const int code = ReadOscSelection(words, rc, RcField("MIRCOSCAddr"), RcField("MIRCOSCMask"),
                                          rc.Text(kTextMircOscValues), selected);
        code != kOk)
        return code;
    msg.mircCode = selected.calibrated ? 1 : 0;
    if (msg.mircCode == 0)
        return kOk;
    rc.Set(RcField("MIRCOSCValue"), selected.value);

    std::optional<std::uint32_t> select;
    if (const int code = ReadFrequencySelection(words, rc.Get(RcField("MIRCFreqAddr")),
                                                rc.Get(RcField("MIRCFreqMask")), select);
        code != kOk)
        return code;
    const std::optional<RcGroup> group = FindGroup(rc.Text(kTextMircFreqGroups), select);
    if (!group)
        return kBadIrcValue;

    const std::uint32_t f = group->reference;
    rc.Set(RcField("MIRCFreqValue"), select.value_or(0));
    const std::uint32_t optionAddr = area.GetSetting(kSetOptionChipAddr, chip);
    const std::uint32_t base = rc.Setting(kSetCalibrationBase);
    WriteGroupPlaces(rc, *group, RcField("MIRC_R_CalibrationAddr"), RcField("MIRC_C_CalibrationAddr"),
                     optionAddr, base);

    // Every writer counts the middle oscillator in the fixed window.
    RcCount ref;
    if (const int code = ComputeReferenceCount(1, rc.Setting(kSetMircFrequency), 0, f, ref); code != kOk)
        return code;
    std::uint64_t count = ref.count;
    const std::uint32_t divisor = (rc.Setting(kSetMircToleranceDiv) & 0x02) ? 1000 : 10'000;
    const std::uint32_t tolR = m_driverVersion == 0 ? m_rTolLow : group->third.frequency;
    std::uint64_t tol[2] = {};
    if (!ScaleTolerance(tolR, count, divisor, tol[0]) ||
        !ScaleTolerance(group->fourth, count, divisor, tol[1]))
        return kBadTrimRc;

    SetDdfBit(area, layout::DdfField("BodyPropertyFlag3"), 2, false, chip);
    SetDdfBit(area, layout::DdfField("BodyPropertyFlag3"), 3, false, chip);
    if (area.GetDdfValue(layout::DdfField("DataPagebufferSize"), chip) != 0 &&
        rc.Setting(kSetRCountDivider) != 0 && count >= kLargeCount) {
        const bool byTwelve = count / 4 >= kLargeCount;
        const unsigned d = byTwelve ? 12 : 4;
        count /= d;
        tol[0] /= d;
        tol[1] /= d;
        SetDdfBit(area, layout::DdfField("BodyPropertyFlag3"), byTwelve ? 3 : 2, true, chip);
    }
    SetMeasurement(rc,
                   {RcField("MIRCTimer"), RcField("MIRC_R_Count"), RcField("MIRC_C_Count"),
                    RcField("MIRC_R_Tolerance"), RcField("MIRC_C_Tolerance")},
                   0, count, tol[0], tol[1]);

    bool vdd = false;
    if (const int code =
            SetReadyTimes(words, rc,
                          {kSetMircVddIndex, kSetMircVddMask, kSetMircReady, RcField("MIRCFreqReadyTime"),
                           RcField("MIRCFreqReadyTime2"), RcField("MIRCCalibrationFlag")},
                          vdd);
        code != kOk)
        return code;

    SetMessageFrequency(f, msg.mircFreq, msg.mircMHz);
    msg.mircKind = (area.GetSetting(kSetProgramIndex, chip) == 15 || vdd) ? 3 : 5;
    if (rc.Get(RcField("TrimRCVDD")) == 0)
        rc.Set(RcField("TrimRCVDD"), vdd ? 0x0300 : 0x0500);
    msg.trimType |= 0x04;
    rc.SetSetting(kSetMircBuilt, 1);
    // Also when the options select no calibrated HIRC: the MIRC data must reach the writer.
    MarkRcDataBuilt(area, chip);
    return kOk;
}

} // namespace lathom
