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
// of one "%s" (what was typed), translated. A number beyond 32 bits reads as the
// largest, which every field's range refuses with the range's own text.
std::optional<std::uint32_t> ReadTypedField(std::string_view text, std::string_view notANumber,
                                            const std::function<void(std::string_view)>& print);

} // namespace sollum
