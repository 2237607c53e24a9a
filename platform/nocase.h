// ASCII case folding as Windows applies it to file, section, key, class, IC and
// language names: the one case-insensitive comparison of the system, header-only
// so that every library uses it without linking anything.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace platform {

constexpr char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

inline std::string ToLowerAscii(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), LowerAscii);
    return out;
}

// The names the platform library's own files use.
namespace detail {
using ::platform::EqualNoCase;
using ::platform::StartsWithNoCase;
inline constexpr auto& Lower = LowerAscii;
inline constexpr auto& ToLower = ToLowerAscii;
} // namespace detail

} // namespace platform
