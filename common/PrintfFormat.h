#pragma once
// The guard every translated printf format passes: a language file is data, and a
// translation may change the words but never what the format reads.
#include <cstring>
#include <initializer_list>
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

// A format whose conversions are all "%s", each filled with the next of `args`
// (none left: nothing); "%%" is a percent sign. For texts that name what a person
// typed, which may hold anything, a percent sign included.
inline std::string FillStrings(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    const std::string_view* next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '%' || format[i + 1] == 's')) {
            if (format[i + 1] == '%')
                out += '%';
            else if (next != args.end())
                out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace quillon
