#include "common/TypedNumber.h"

#include "common/HexDigit.h"

#include <algorithm>

namespace typednumber {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

Number Read(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return {0, Fault::kEmpty};

    int base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
        if (base == 16)
            return {0, Fault::kNotANumber};
        base = 16;
        text.remove_suffix(1);
    }
    if (text.empty())
        return {0, Fault::kNotANumber};

    std::uint64_t value = 0;
    bool tooLarge = false;
    for (const char c : text) {
        const int d = quillon::DigitValue(static_cast<unsigned char>(c), base);
        if (d == quillon::kNotADigit)
            return {0, Fault::kNotANumber};
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (value > 0xFFFFFFFFu) {
            tooLarge = true;
            value = 0xFFFFFFFFu;
        }
    }
    return {static_cast<std::uint32_t>(value), tooLarge ? Fault::kTooLarge : Fault::kNone};
}

} // namespace typednumber
