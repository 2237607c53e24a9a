// The check and ignore maps of the device-description area: one 16-bit mask per
// option word, telling the writer which option bits to verify only under a condition
// on other option words and which to skip. Built from the IC's "ConditionalCheck"
// and "Ignore" texts against the option image the caller has loaded.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lathom {

class CAreaInfo;

inline constexpr std::size_t kMaskMapBytes = 128;

// The caller's option image: the words it really holds, and the length it passed
// (bytes, cut to 16 bits), which bounds the map and the accepted indices.
struct OptionImage {
    std::span<const std::uint16_t> words; // empty when the caller passed no data
    bool present = false;                 // the caller passed option data at all
    std::uint16_t length = 0;

    static OptionImage From(const std::uint16_t* data, std::uint32_t byteCount) {
        OptionImage image;
        image.present = data != nullptr;
        if (data)
            image.words = std::span<const std::uint16_t>(data, byteCount / 2);
        image.length = static_cast<std::uint16_t>(byteCount);
        return image;
    }
};

// True when the default ignore list applies to the IC's program index (every family
// but program indices 15-26).
bool UsesDefaultIgnoreList(std::uint32_t programIndex);

// ORs the masks of an "index, mask, ..." list into the ignore map (ignore) or the
// check map. Result 1, or 13 (ignore map) / 14 (check map) for a bad pair: an empty
// token, an index not below the option length, or a mask beyond the 128-byte map.
int ParseMaskMap(CAreaInfo& area, std::string list, bool ignore, const OptionImage& option, unsigned chip);

// Evaluates a "ConditionalCheck" text ("index, mask, {values}, mask list" conditions
// joined by "+"). Result 1, 14, or 13 from an ignore list it builds.
int ParseCheckMap(CAreaInfo& area, std::string text, const OptionImage& option, unsigned chip);

// One finishing of both maps of a chip from its check text (slot 0) and ignore text
// (slot 1). Both maps start empty, so masks of an earlier option image never remain.
int BuildCheckIgnoreMaps(CAreaInfo& area, const std::uint16_t* optionData, std::uint32_t optionSize,
                         unsigned chip);

} // namespace lathom
