// Helpers of the RC oscillator trim descriptions ("Trim_RC" or "Trim_RC2",
// "Trim_MIRC", "Trim_Temperature"), which CLathomApp reads while a body line is
// parsed. The sections place the oscillator and frequency selections in the option
// words, the calibration protection and the ready times; the value lists stay text
// until the option words are known.
#pragma once

#include <cstdint>
#include <string>

namespace lathom {

class CAreaInfo;

// Which oscillator a divider selection belongs to (the kind of CLathomApp::TakeFrequency).
enum RcOscillator : int { kHirc = 0, kLirc = 1, kMirc = 2 };

// A frequency token split from its divider selection ("" when it has none).
struct FrequencyToken {
    std::uint32_t frequency = 0;
    std::string dividerSelect;
};

// Drops the blanks and commas that follow a closing brace.
void TrimLeadingCommas(std::string& text);

// Takes one frequency token from the front of `text`. The braces belong to the token
// only when they open before the next comma; the text after them loses its leading
// commas.
FrequencyToken TakeFrequencyToken(std::string& text);

// Writes a divider selection "address.mask,value" for the given oscillator.
void ApplyDividerSelect(CAreaInfo& area, std::string selection, RcOscillator osc, unsigned chip);

} // namespace lathom
