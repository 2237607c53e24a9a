#include "sollum/core/TypedField.h"

#include "common/TypedNumber.h"
#include "sollum/core/SollumText.h"

namespace sollum {

std::optional<std::uint32_t> ReadTypedField(std::string_view text, std::string_view notANumber,
                                            const std::function<void(std::string_view)>& print) {
    const typednumber::Number n = typednumber::Read(text);
    if (n.fault == typednumber::Fault::kNone || n.fault == typednumber::Fault::kTooLarge) {
        return n.value;
    }
    print(LocalText(notANumber, {text}));
    return std::nullopt;
}

} // namespace sollum
