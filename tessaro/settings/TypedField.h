// A number typed into a dialog's field: read by the one rule of typed numbers
// (common/TypedNumber.h), or refused with a text that names the field and what was
// typed. A field that holds no number is never read as 0.
#pragma once

#include "common/TypedNumber.h"

#include <cstdio>
#include <functional>
#include <string>

namespace typedfield {

// English; a format filled with the field's name and the text typed.
inline constexpr const char* kNotANumber = "The field \"%s\" holds \"%s\", which is not a number !";

// The refusal of `typed` in the field `field`, through `translateFormat` (the
// English format when it is empty).
inline std::string NotANumberText(const std::function<std::string(const std::string&)>& translateFormat,
                                  const std::string& field, const std::string& typed) {
    const std::string format = translateFormat ? translateFormat(kNotANumber) : std::string(kNotANumber);
    const int need = std::snprintf(nullptr, 0, format.c_str(), field.c_str(), typed.c_str());
    if (need <= 0) {
        return format;
    }
    std::string text(static_cast<std::size_t>(need) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), field.c_str(), typed.c_str());
    text.resize(static_cast<std::size_t>(need));
    return text;
}

} // namespace typedfield
