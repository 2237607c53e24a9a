// Numbers typed as digits in the settings' texts and dialogs: decimal or hex, at
// most a given number of digits, nothing else around them. A hex number may end
// in the "H" of the assembler notation (upper or lower case) where the caller's
// text form has it: the user-data text form and the range lists do, the user-data
// editor's fields do not.
#pragma once

#include "common/HexDigit.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace settingstext {

enum class HexSuffix { Refused, Allowed };

inline std::optional<std::uint64_t> ParseDigits(std::string_view text, int base, std::size_t maxDigits,
                                                HexSuffix suffix = HexSuffix::Refused) {
    if (base == 16 && suffix == HexSuffix::Allowed && !text.empty() &&
        (text.back() == 'H' || text.back() == 'h'))
        text.remove_suffix(1);
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = quillon::DigitValue(c, base);
        if (digit == quillon::kNotADigit)
            return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return value;
}

} // namespace settingstext
