#include "common/DecoratedText.h"

#include "common/HexDigit.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace quillon {

namespace {

// The leading hexadecimal digits of a text; none reads as 0.
DWORD LeadingHex(std::string_view text) {
    DWORD value = 0;
    for (const char c : text) {
        const int digit = HexDigitValue(c);
        if (digit == kNotADigit) {
            break;
        }
        value = value * 16 + static_cast<DWORD>(digit);
    }
    return value;
}

std::string Format(const char* format, auto... args) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

} // namespace

DecoratedText SplitDecoratedText(const std::string& text) {
    DecoratedText out;
    for (const auto& [marker, form] : {std::pair{std::string_view("$$$"), DecoratedText::Form::Code},
                                       std::pair{std::string_view("@@@"), DecoratedText::Form::Address}}) {
        const auto first = text.find(marker);
        if (first == std::string::npos) {
            continue;
        }
        out.form = form;
        out.message = text.substr(0, first);
        const auto start = first + marker.size();
        const auto second = text.find(marker, start);
        const std::string_view value = std::string_view(text).substr(
            start, second == std::string::npos ? std::string::npos : second - start);
        out.value = LeadingHex(value);
        if (form == DecoratedText::Form::Code) {
            // The code sits inside "(...)" after the message proper.
            while (!out.message.empty() &&
                   (out.message.back() == '(' || out.message.back() == ' ' || out.message.back() == '\t')) {
                out.message.pop_back();
            }
        } else if (second != std::string::npos) {
            out.area = text.substr(second + marker.size());
        }
        return out;
    }
    out.message = text;
    return out;
}

std::string CodeNote(DWORD value, std::optional<WORD> socketCode) {
    if (!socketCode) {
        return "(ERR_????,SEL_???"
               "?)"; // split: "??)" would read as a trigraph
    }
    if (value == 0xFFFF) {
        return Format("(ERR_???"
                      "?,SEL_%04X)",
                      unsigned{*socketCode});
    }
    return Format("(ERR_%04X,SEL_%04X)", static_cast<unsigned>(value), unsigned{*socketCode});
}

std::string AddressNote(const std::string& area, const std::string& addressWord, DWORD address) {
    return " (" + area + ":" + addressWord + Format("->%XH)", static_cast<unsigned>(address));
}

} // namespace quillon
