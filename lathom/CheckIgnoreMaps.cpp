/*
 * Fills a chip's check map and ignore map, two DDF fields of 128 bytes that hold one little-endian
 * 16-bit mask per option word, from the IC's texts and the caller's option image.
 * BuildCheckIgnoreMaps empties both maps, evaluates the "ConditionalCheck" text, and then ORs the
 * "Ignore" text into the ignore map. Each condition of the check text either ORs its mask list
 * into the check map or, when it fails, clears the check map and sends that list to the ignore
 * map. Masks only accumulate through OR, so repeated or overlapping pairs change nothing. Each
 * write also sets the map's size field from the option length.
 */
#include "lathom/CheckIgnoreMaps.h"

#include "lathom/AreaInfo.h"
#include "lathom/Errors.h"
#include "lathom/TextUtil.h"
#include "writer/protocol/AreaLayout.h"

#include <algorithm>
#include <array>

namespace lathom {

using namespace layout;

namespace {

// All bits of option words 0x10-0x14 and the high bytes of words 0x15-0x1F: the
// reserved words most ICs keep out of verification.
constexpr std::string_view kDefaultIgnoreList =
    "0x10,0x0FFFF,0x11,0x0FFFF,0x12,0x0FFFF,0x13,0x0FFFF,0x14,0xFFFF,0x15,0xFF00,0x16,0xFF00,0x17,0xFF00,"
    "0x18,0xFF00,0x19,0xFF00,0x1A,0xFF00,0x1B,0xFF00,0x1C,0xFF00,0x1D,0xFF00,0x1E,0xFF00,0x1F,0xFF00";

// An index of this value makes a condition hold without testing any option word.
constexpr std::uint32_t kAlwaysHolds = 0xFF;

struct MapFields {
    std::size_t size;
    std::size_t data;
};
// Picks the size-field and data-field indices of the ignore map or of the check map.
constexpr MapFields MapOf(bool ignore) {
    return ignore ? MapFields{kIgnoreMapSize, kIgnoreMapData} : MapFields{kCheckMapSize, kCheckMapData};
}

// Sets the map's size field to 0 and its data field to length 0.
void ClearMap(CAreaInfo& area, bool ignore, unsigned chip) {
    const MapFields map = MapOf(ignore);
    area.SetDdfValue(map.size, 0, chip);
    area.SetDdfData(map.data, nullptr, 0, chip);
}

} // namespace

// For example, program index 20 gives false, while 14 and 27 give true.
bool UsesDefaultIgnoreList(std::uint32_t programIndex) {
    return programIndex < 15 || programIndex > 26;
}

int ParseMaskMap(CAreaInfo& area, std::string list, bool ignore, const OptionImage& option, unsigned chip) {
    const int badPair = ignore ? kBadIgnore : kBadConditionalCheck;
    list = Trim(list);
    // The default list goes after the caller's pairs. Its highest index, 0x1F (31), passes the
    // index check below only when the option length is at least 32, and that is also the condition
    // for adding it.
    if (ignore) {
        if (!list.empty())
            list += ",";
        if (UsesDefaultIgnoreList(area.GetSetting(kSetProgramIndex, chip)) && option.length >= 32)
            list += kDefaultIgnoreList;
    }
    // An empty check list leaves the check map untouched, while an empty ignore list clears the
    // ignore map.
    if (list.empty()) {
        if (ignore)
            ClearMap(area, true, chip);
        return kOk;
    }

    const MapFields map = MapOf(ignore);
    std::array<std::uint8_t, kMaskMapBytes> bytes{};
    // The map is read back first so that masks from earlier calls, such as several conditions in
    // one check text, are kept and ORed.
    area.GetDdfData(kDdfFields[map.data].name, bytes.data(), bytes.size(), chip);
    while (!list.empty()) {
        const std::string indexText = GetToken(list, ",");
        const std::string maskText = GetToken(list, ",");
        // Every index needs a mask after it, so an odd number of tokens fails.
        if (indexText.empty() || maskText.empty())
            return badPair;
        const std::uint32_t index = String2Data(indexText);
        // The option length bounds the index as the writer reads the map; the map's
        // own 128 bytes bound where a mask may land.
        if (index >= option.length || index >= kMaskMapBytes / 2)
            return badPair;
        const std::uint32_t mask = String2Data(maskText);
        bytes[2 * index] |= static_cast<std::uint8_t>(mask);
        bytes[2 * index + 1] |= static_cast<std::uint8_t>(mask >> 8);
    }
    // The size is the low byte of the option length, capped at 128. A length of 200 gives 128,
    // 0x140 gives 0x40, and 0x100 gives 0.
    const std::size_t size = std::min<std::size_t>(option.length & 0xFFu, kMaskMapBytes);
    area.SetDdfValue(map.size, static_cast<std::uint32_t>(size), chip);
    area.SetDdfData(map.data, bytes.data(), static_cast<int>(size), chip);
    return kOk;
}

int ParseCheckMap(CAreaInfo& area, std::string text, const OptionImage& option, unsigned chip) {
    text = Trim(text);
    if (text.empty()) {
        ClearMap(area, false, chip);
        return kOk;
    }
    // With no option data passed and a length of 0, the check text is ignored and the maps stay as
    // they are.
    if (!option.present && option.length == 0)
        return kOk;
    while (!text.empty()) {
        std::string condition = GetToken(text, "+");
        // Each "+"-separated condition reads "index,mask,{values},mask list". The values run up to
        // "}" with "{" removed, the next token drops the text up to the comma after the brace, and
        // the rest is the mask list.
        const std::uint32_t index = String2Data(GetToken(condition, ","));
        const std::uint32_t mask = String2Data(GetToken(condition, ","));
        std::uint32_t tested = 0;
        if (option.present && index != kAlwaysHolds) {
            // The tested word must lie inside both the length passed and the data
            // really handed over.
            if (index >= option.length || index >= option.words.size())
                return kBadConditionalCheck;
            // For example, option word 0x1234 with mask 0x00F0 gives 0x30 as the bits tested.
            tested = option.words[index] & mask & 0xFFFFu;
        }
        std::string values = GetToken(condition, "}");
        RemoveAll(values, '{');
        GetToken(condition, ",");
        const std::string maskList = condition;

        // A condition holds when its index is kAlwaysHolds, when no option data was passed, or
        // when any listed value equals the tested bits. With 0x30 tested, {0x30,0x40} holds.
        bool holds = index == kAlwaysHolds || !option.present;
        while (!holds && !values.empty())
            holds = String2Data(GetToken(values, ",")) == tested;
        // An empty mask list fails even when the condition holds.
        if (maskList.empty())
            return kBadConditionalCheck;

        int code = kOk;
        if (holds) {
            code = ParseMaskMap(area, maskList, false, option, chip);
        } else {
            // A failing condition clears the whole check map, including masks from earlier
            // conditions, before its list goes to the ignore map. That ignore pass also appends
            // the default list.
            ClearMap(area, false, chip);
            code = ParseMaskMap(area, maskList, true, option, chip);
        }
        if (code != kOk)
            return code;
    }
    return kOk;
}

int BuildCheckIgnoreMaps(CAreaInfo& area, const std::uint16_t* optionData, std::uint32_t optionSize,
                         unsigned chip) {
    const OptionImage option = OptionImage::From(optionData, optionSize);
    // Both maps start empty. Check text runs before ignore text, because failing conditions write
    // into the ignore map that the ignore text then ORs onto.
    ClearMap(area, false, chip);
    ClearMap(area, true, chip);
    if (const int code = ParseCheckMap(area, area.GetText(kTextCheckMap, chip), option, chip); code != kOk)
        return code;
    return ParseMaskMap(area, area.GetText(kTextIgnoreMap, chip), true, option, chip);
}

} // namespace lathom
