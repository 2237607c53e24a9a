#pragma once
// The guard every translated printf format passes: a language file is data, and a
// translation may change the words but never what the format reads.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The conversion specifications of a printf format, each without its flags,
// width and precision digits ("%-8.2f" gives "%.f"; "%*d" keeps its "*"); "%%"
// is no conversion.
inline std::vector<std::string> FormatConversions(std::string_view format) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        std::string spec = "%";
        std::size_t j = i + 1;
        for (; j < format.size(); ++j) {
            const char c = format[j];
            if (std::strchr("-+ #0123456789", c) != nullptr)
                continue;
            spec += c;
            if (std::strchr("*.hlLqjzt", c) == nullptr)
                break; // the conversion itself
        }
        out.push_back(spec);
        i = j;
    }
    return out;
}

// `translated` when it converts as `english` does, else `english`.
inline std::string SafeFormat(const std::string& translated, const std::string& english) {
    return FormatConversions(translated) == FormatConversions(english) ? translated : english;
}

} // namespace quillon
