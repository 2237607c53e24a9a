/*
 * Turns the fault that typednumber::Read reports into the caller's own reporting, and returns a
 * value only when the field read cleanly.
 */
#include "sollum/core/TypedField.h"

#include "common/TypedNumber.h"
#include "sollum/core/SollumText.h"

namespace sollum {

std::optional<std::uint32_t> ReadTypedField(std::string_view text, std::string_view notANumber,
                                            const std::function<void()>& outOfRange,
                                            const std::function<void(std::string_view)>& print) {
    const typednumber::Number n = typednumber::Read(text);
    switch (n.fault) {
    case typednumber::Fault::kNone:
        return n.value;
    case typednumber::Fault::kTooLarge:
        outOfRange();
        return std::nullopt;
    // An empty field gets the same not-a-number text as a typed word.
    case typednumber::Fault::kEmpty:
    case typednumber::Fault::kNotANumber:
        break;
    }
    print(LocalText(notANumber, {text}));
    return std::nullopt;
}

} // namespace sollum
