// ASCII case folding as Windows applies it to file, section, key and class
// names. Private to the platform library.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace platform::detail {

constexpr char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return Lower(x) == Lower(y); });
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

inline std::string ToLower(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), Lower);
    return out;
}

} // namespace platform::detail
