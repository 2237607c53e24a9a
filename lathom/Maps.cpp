// The check and ignore maps: per option word, the bits the writer must check only
// under conditions on other option words, and the bits it must ignore.
#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/TextUtil.h"

#include <array>

namespace lathom {

using namespace layout;

namespace {

// Two bytes per option word, so only word indices 0 to 63 fit; ParseMaskMap refuses higher ones.
constexpr std::size_t kMapMax = 128;

constexpr std::string_view kDefaultIgnoreList =
    "0x10,0x0FFFF,0x11,0x0FFFF,0x12,0x0FFFF,0x13,0x0FFFF,0x14,0xFFFF,0x15,0xFF00,0x16,0xFF00,0x17,0xFF00,"
    "0x18,0xFF00,0x19,0xFF00,0x1A,0xFF00,0x1B,0xFF00,0x1C,0xFF00,0x1D,0xFF00,0x1E,0xFF00,0x1F,0xFF00";

} // namespace

// Reads comma-separated index,mask pairs and ORs each mask into the word's two map bytes, low byte
// first, on top of the map already stored for the chip, so successive calls add up. Example:
// "3,0x0104" sets 0x04 in map[6] and 0x01 in map[7]. An odd token count or an index out of range
// returns the map's error code.
int CLathomApp::ParseMaskMap(std::string text, bool ignore, WORD optionLen, unsigned chip) {
    CAreaInfo& a = m_area;
    const std::size_t sizeField = ignore ? kIgnoreMapSize : kCheckMapSize;
    const std::size_t dataField = ignore ? kIgnoreMapData : kCheckMapData;
    const int error = ignore ? kBadIgnore : kBadConditionalCheck;
    // The built-in pairs follow the caller's, joined by a comma only when the caller gave some,
    // and only for program indices outside 15 to 26 with at least 32 option bytes.
    if (ignore) {
        if (!Trim(text).empty())
            text += ",";
        const std::uint32_t prog = a.GetSetting(kSetProgramIndex, chip);
        if (!(prog >= 15 && prog <= 26) && optionLen >= 32)
            text += kDefaultIgnoreList;
    }
    // With nothing to parse an ignore map is emptied, while a check map keeps what earlier calls
    // stored.
    if (Trim(text).empty()) {
        if (ignore) {
            a.SetDdfValue(sizeField, 0, chip);
            a.SetDdfData(dataField, nullptr, 0, chip);
        }
        return kOk;
    }
    std::array<std::uint8_t, kMapMax> map{};
    a.GetDdfData(kDdfFields[dataField].name, map.data(), map.size(), chip);
    while (!Trim(text).empty()) {
        const std::string index = GetToken(text, ",");
        const std::string mask = GetToken(text, ",");
        if (index.empty() || mask.empty())
            return error;
        const std::uint32_t i = String2Data(index);
        const std::uint32_t m = String2Data(mask);
        // An index whose mask would fall outside the map is refused like any bad pair.
        if (i >= optionLen || 2 * static_cast<std::size_t>(i) + 1 >= kMapMax)
            return error;
        map[2 * i] |= static_cast<std::uint8_t>(m);
        map[2 * i + 1] |= static_cast<std::uint8_t>(m >> 8);
    }
    // The stored size is the low byte of optionLen, and at most 128 map bytes are written.
    const std::uint32_t size = optionLen & 0xFF;
    a.SetDdfValue(sizeField, size, chip);
    a.SetDdfData(dataField, map.data(), static_cast<int>(std::min<std::size_t>(size, kMapMax)), chip);
    return kOk;
}

// Each '+'-separated condition reads "index,mask,{values},pairs": the masked option word is
// compared with each listed value; a match sends the pairs to the check map, a miss clears the
// check map and sends them to the ignore map. Example: optionData[5] = 0x1234 and
// "5,0x0F,{3,4},2,0xFF00" tests 4, which is listed, so check map byte 5 gets 0xFF.
int CLathomApp::ParseCheckMap(std::string text, const WORD* optionData, WORD optionLen, unsigned chip) {
    CAreaInfo& a = m_area;
    auto clearCheckMap = [&] {
        a.SetDdfValue(kCheckMapSize, 0, chip);
        a.SetDdfData(kCheckMapData, nullptr, 0, chip);
    };
    if (Trim(text).empty()) {
        clearCheckMap();
        return kOk;
    }
    if (!optionData && optionLen == 0)
        return kOk;
    while (!Trim(text).empty()) {
        std::string cond = GetToken(text, "+");
        const std::uint32_t index = String2Data(GetToken(cond, ","));
        const std::uint32_t mask = String2Data(GetToken(cond, ","));
        std::uint32_t tested = 0;
        if (optionData && index != 0xFF) {
            // The word itself must lie inside the caller's option data, not only
            // its index below the length in bytes.
            if (index >= optionLen || 2 * static_cast<std::uint64_t>(index) + 2 > optionLen)
                return kBadConditionalCheck;
            tested = optionData[index] & mask;
        }
        std::string values = GetToken(cond, "}");
        RemoveAll(values, '{');
        if (!cond.empty() && cond.front() == ',')
            GetToken(cond, ",");
        // Index 0xFF, or no option data, counts as met without a test.
        bool holds = index == 0xFF || !optionData;
        for (const std::string& v : SplitComma(values))
            if (String2Data(v) == tested)
                holds = true;
        if (Trim(cond).empty())
            return kBadConditionalCheck;
        int code;
        if (holds) {
            code = ParseMaskMap(cond, false, optionLen, chip);
        } else {
            clearCheckMap();
            code = ParseMaskMap(cond, true, optionLen, chip);
        }
        if (code != kOk)
            return code;
    }
    return kOk;
}

} // namespace lathom
