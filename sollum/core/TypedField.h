// A number typed into a console command or a batch line: a number of its base and
// nothing else (common/TypedNumber.h), or refused with a text that names the field
// and what was typed, never read as 0.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace sollum {

// The number `text` holds, or none after `print` said so with `notANumber`, a text
// of one "%s" (what was typed), translated, or after `outOfRange` gave the field's
// range text for a number past 32 bits: cut to 32 bits it would be a value nobody
// typed (a divisor of 4294967296 is no divisor of 4294967295).
std::optional<std::uint32_t> ReadTypedField(std::string_view text, std::string_view notANumber,
                                            const std::function<void()>& outOfRange,
                                            const std::function<void(std::string_view)>& print);

} // namespace sollum
