// The RC oscillator trim descriptions of an IC ("Trim_RC" or "Trim_RC2",
// "Trim_MIRC", "Trim_Temperature"), read while its body line is parsed. They place
// the oscillator and frequency selections in the option words, the calibration
// protection and the ready times; the value lists stay text until the option words
// are known.
#pragma once

#include <cstdint>
#include <string>

namespace lathom {

class CLathomApp;

enum class RcOscillator { Hirc, Lirc, Mirc };

// A frequency token split from its divider selection ("" when it has none).
struct FrequencyToken {
    std::uint32_t frequency = 0;
    std::string dividerSelect;
};

// Takes one frequency token from the front of `text`. The braces belong to the token
// only when they open before the next comma; the text after them loses its leading
// commas.
FrequencyToken TakeFrequencyToken(std::string& text);

// Writes a divider selection "address.mask,value" for the given oscillator.
void ApplyDividerSelect(CLathomApp& app, std::string selection, RcOscillator osc, unsigned chip);

// Takes one frequency token from the front of `text`, with the divider selection
// "{address.mask,value}" that may follow it, and returns the frequency. A divider
// selection is written to the chip's RC fields for the given oscillator.
std::uint32_t ParseDividerSelect(CLathomApp& app, std::string& text, RcOscillator osc, unsigned chip);
std::uint32_t ParseMIRCDividerSelect(CLathomApp& app, std::string& text, unsigned chip);

// Each returns 1 (a Lathom result code); an empty text writes nothing.
int ParseTrimRC(CLathomApp& app, std::string text, std::uint32_t optionAddr, std::uint32_t optionSize,
                unsigned chip);
int ParseTrimMIRC(CLathomApp& app, std::string text, std::uint32_t optionAddr, std::uint32_t optionSize,
                  unsigned chip);
int ParseTrimTemperature(CLathomApp& app, std::string text, std::uint32_t optionAddr,
                         std::uint32_t optionSize, unsigned chip);

} // namespace lathom
