// Turning one body line and the per-IC sections it points to into one chip's tables.
#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/PackageArea.h"
#include "lathom/TextUtil.h"

namespace lathom {

using namespace layout;

namespace {

constexpr std::string_view kType31EncodeTable =
    "0x3f,0x00,0x2a,0x15,0x15,0x2a,0x00,0x3f,0x38,0x07,0x2d,0x12,0x12,0x2d,0x07,0x38";

std::string CutAtSemicolon(std::string text) {
    const auto at = text.find(';');
    if (at != std::string::npos)
        text.resize(at);
    return text;
}

// The data area's blank value: the braced number after its size ("256{0}"), read as
// the device database reads it; 0xFF without one.
std::uint8_t DataBlankValue(const std::string& sizeToken) {
    const auto open = sizeToken.find('{');
    if (open == std::string::npos)
        return kDefaultBlankValue;
    const auto close = sizeToken.find('}', open);
    const std::string value =
        sizeToken.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    return static_cast<std::uint8_t>(String2Data(value) & 0xFF);
}

bool Accepted(unsigned bodyType) {
    return bodyType <= 2 || (bodyType >= 5 && bodyType <= 10) || bodyType == 12 || bodyType == 14;
}

} // namespace

int CLathomApp::ParseBody(const std::string& bodyLine, const std::filesystem::path& ini, ULONG areaMask,
                          unsigned chip, int multiIC, const std::string& deviceName, bool slaveSelected) {
    CAreaInfo& a = m_area;
    std::string rest = bodyLine;
    std::vector<std::string> tok;
    // Plain comma tokens, as the device database reads the same line: the braced
    // blank value after the data size is one number and never spans tokens.
    while (!Trim(rest).empty())
        tok.push_back(GetToken(rest, ","));
    // Missing trailing tokens read as 0.
    if (tok.size() < 31)
        tok.resize(31);
    auto num = [&](std::size_t i) { return String2Data(tok[i]); };
    auto setTok = [&](std::size_t field, std::size_t i) { a.SetDdfValue(field, num(i), chip); };

    // The name the writer and the user see: the device name the caller chose, or the
    // IC's own, cut to the 12 bytes of its field.
    const std::string icName = tok[0];
    const std::string shownName = deviceName.empty() ? icName : deviceName;
    char nameField[12] = {};
    shownName.copy(nameField, sizeof nameField);
    a.SetDdfData(kDeviceName, nameField, sizeof nameField, chip);
    a.SetText(kTextBodyName, shownName, chip);

    // Body type (a type the converter cannot describe stops here), product id, and the
    // raw OID, masked further down once the programming mode is known.
    const unsigned bodyType = num(1) & 0xFF;
    if (!Accepted(bodyType))
        return kBadMcuType;
    a.SetSetting(kSetBodyType, bodyType, chip);
    setTok(DdfField("PID"), 2);
    const std::uint32_t rawOid = num(3);

    // The four areas, in the order code, data, voice, option; an area the caller masks
    // off stays empty. Code and option sizes are given in words.
    std::array<std::uint32_t, 4> addr{}, size{};
    if (!(areaMask & 1)) {
        addr[0] = num(4);
        size[0] = num(5) * 2;
    }
    if (!(areaMask & 2)) {
        addr[3] = num(6);
        size[3] = num(7) * 2;
    }
    if (!(areaMask & 4)) {
        addr[1] = num(8);
        size[1] = String2Data(tok[9].substr(0, tok[9].find('{')));
    }
    if (!(areaMask & 8)) {
        addr[2] = num(10);
        size[2] = num(11);
    }
    a.SetSetting(kSetOptionChipAddr, num(6), chip);
    std::uint32_t trimOptionSize = num(7) * 2;
    if ((bodyType == 0 || bodyType == 12 || bodyType == 14) && trimOptionSize < 64)
        trimOptionSize = 64;

    // Where the code and data protection bits lie.
    setTok(DdfField("PCP_Offset"), 12);
    setTok(DdfField("PCP_Mask"), 13);
    setTok(DdfField("DCP_Offset"), 14);
    setTok(DdfField("DCP_Mask"), 15);

    // The partial-lock map, when the IC can lock parts of its code area; its pages are
    // checked against the IC's code memory, also when the caller leaves that area out.
    if (num(16) != 0) {
        if (const int code = ParseLockMap(ReadDriverValue("PartialLock", icName, ini), num(5) * 2, chip);
            code != kOk)
            return code;
    } else {
        a.SetDdfData(kLockMapData, nullptr, 0, chip);
    }

    // The EEData clock and page buffer; key 0 reads the first entry.
    const std::uint32_t eeKey = num(19);
    std::string eeValue = ReadDriverValue("EEData", Trim(tok[19]) == "0" ? "1" : tok[19], ini);
    GetToken(eeValue, ",");
    a.SetDdfValue(DdfField("EEADDClk"), String2Data(GetToken(eeValue, ",")), chip);
    const std::uint32_t pageBuffer = String2Data(GetToken(eeValue, ","));
    a.SetDdfValue(DdfField("DataPagebufferSize"), pageBuffer, chip);

    // The programming mode and its clocks; without one the IC cannot be programmed.
    const std::uint32_t progIndex = num(20);
    std::string prog = ReadDriverValue("Programming", tok[20], ini);
    if (Trim(prog).empty())
        return kBadProgramming;
    a.SetSetting(kSetProgramIndex, progIndex, chip);
    a.SetDdfValue(DdfField("PromIndx"), progIndex, chip);
    if (size[3] != 0 && size[3] < 64 && !IsType2X(progIndex))
        size[3] = 64;
    prog = CutAtSemicolon(prog);
    a.SetDdfValue(DdfField("DataCLK"), String2Data(GetToken(prog, ",")), chip);
    a.SetDdfValue(DdfField("AddrCLK"), String2Data(GetToken(prog, ",")), chip);
    const std::uint32_t addrShift = String2Data(GetToken(prog, ","));

    // The power-on list, kept as text: it is encoded when the areas are finished.
    a.SetSetting(kSetPowerOnKey, num(21), chip);
    a.SetText(kTextPowerOn, CutAtSemicolon(ReadDriverValue("Poweron", tok[21], ini)), chip);

    // The timing table.
    const std::uint32_t timingKey = num(22);
    a.SetSetting(kSetTimingKey, timingKey, chip);
    if (const int code = ParseTimetable(CutAtSemicolon(ReadDriverValue("Timetable", tok[22], ini)), chip);
        code != kOk)
        return code;

    // The OID, masked to the bits the body type gives it (all 16 for type-8 modes).
    const std::uint32_t oidMask = IsType8(progIndex) ? 0xFFFF : MaxValueForBits(bodyType, num(23));
    a.SetDdfValue(DdfField("OID"), rawOid & (oidMask & 0xFFFF), chip);

    // Property flags: bit 3 of the body properties marks the body types that need it,
    // and the timing table 20 is flagged in the second function map.
    std::uint32_t property = num(27);
    property = (bodyType == 2 || bodyType == 12 || bodyType == 14) ? (property | 0x08) : (property & ~0x08u);
    a.SetDdfValue(DdfField("BodyPropertyFlag"), property, chip);
    std::uint32_t funcMap2 = a.GetDdfValue(DdfField("FuncMap2"), chip);
    funcMap2 = timingKey == 20 ? (funcMap2 | 0x02) : (funcMap2 & ~0x02u);
    a.SetDdfValue(DdfField("FuncMap2"), funcMap2, chip);

    // Feature flags of the driver line, spread over the settings and the property fields.
    const std::uint32_t flagsA = num(28), flagsB = num(30);
    a.SetSetting(kSetFeatureB45, flagsB & 0x30, chip);
    a.SetDdfValue(DdfField("BodyPropertyFlag3"), (flagsB & 0x08) ? 0x10 : 0, chip);
    if (flagsB & 0x30)
        a.SetDdfValue(kFuncMap, a.GetDdfValue(kFuncMap, chip) | 0x04, chip);
    a.SetDdfValue(DdfField("BodyPropertyFlag2"), ((flagsB >> 4) & 1) * 4 + ((flagsA >> 6) & 1), chip);

    // The protection bit is at a fixed place; the check and ignore maps are kept as
    // text and built against the option image when the areas are finished.
    a.SetDdfValue(DdfField("ProtectionBitAddress"), 0x40, chip);
    a.SetDdfValue(DdfField("ProtectionBitMask"), 0x01, chip);
    a.SetText(kTextCheckMap, ReadDriverValue("ConditionalCheck", icName, ini), chip);
    a.SetText(kTextIgnoreMap, ReadDriverValue("Ignore", icName, ini), chip);

    // The RC trim sections, and the texts of the low- and high-speed oscillators the
    // sections name; the HIRC format tells the writer which of them are trimmed.
    if (const int code = ParseTrimSections(icName, ini, (areaMask & 2) ? 0 : num(6), trimOptionSize, chip);
        code != kOk)
        return code;
    const std::uint32_t kinds = a.GetSetting(kSetRcKinds, chip);
    if (kinds & 0x04)
        a.SetText(kTextLowSpeedRc, ReadDriverValue("Trim_LIRC", icName, ini), chip);
    std::uint32_t format = 0xFF;
    if (kinds & 0x07) {
        format = kinds;
        if (kinds & 0x03) {
            a.SetText(kTextHighSpeedRc, ReadDriverValue("Trim_RC_High", icName, ini), chip);
            format = kinds ^ 0x03;
        }
    }
    a.SetRcValue(*CAreaInfo::RcIndex("NewHIRCFormat"), format, chip);

    // Pins, for the body chip only: the LDO pin list when the IC trims its LDO, the
    // SIP pins when a slave chip is selected, else the plain pin list.
    if (chip == 0) {
        const std::string ldoList = ReadDriverValue("LDOBodyPinConfig", icName, ini);
        const bool ldo = !Trim(ReadDriverValue("Trim_LDO", icName, ini)).empty() && (flagsA & 0x10);
        int code = kOk;
        if (ldo) {
            if (!Trim(ldoList).empty())
                code = lathom::ParsePinConfig(m_area, ldoList, ini, multiIC != 0, true);
        } else if (slaveSelected) {
            code = lathom::ParseSipPinConfig(m_area, icName, m_hostFolder);
        } else if (const std::string list = ReadDriverValue("BodyPinConfig", icName, ini);
                   !Trim(list).empty()) {
            code = lathom::ParsePinConfig(m_area, list, ini, multiIC != 0, false);
        }
        if (code != kOk)
            return code;
    }

    // The table that encodes option values (built in for type-31 modes).
    const std::string encode =
        IsType31(progIndex) ? std::string(kType31EncodeTable) : ReadDriverValue("CheckRom", "RomTable", ini);
    if (const int code = ParseEncodeOptionTable(encode, chip); code != kOk)
        return code;

    // The layout version the writer reads (two chips, or a page buffer, need a newer
    // one) and where the OID lies.
    std::uint32_t version = a.HasChip(1) ? 0x11 : 0x10;
    if (pageBuffer != 0)
        version = 0x12;
    a.SetDdfValue(kVersion, version, chip);
    a.SetDdfValue(DdfField("OID_Offset"), IsType8(progIndex) ? 30 : 17, chip);

    // The data types of the four areas.
    return ParseDataTypes(addr, size, bodyType, eeKey, addrShift, DataBlankValue(tok[9]), chip);
}

} // namespace lathom
