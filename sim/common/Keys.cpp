/*
 * Parses the request vocabulary: SplitKeys cuts text at whitespace into key=value pairs, Number
 * reads decimal or 0x hex values, and FromHex and ToHex convert between bytes and hex text.
 */
#include "sim/common/Keys.h"

#include "common/HexDigit.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace sim::common {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

KeyList SplitKeys(std::string_view text) {
    KeyList out;
    std::istringstream in{std::string(text)};
    std::string word;
    // Words split at whitespace, so no value holds a space: "Pace=1 quiet" gives (pace, 1) and
    // (quiet, "").
    while (in >> word) {
        const auto eq = word.find('=');
        const std::string_view w(word);
        if (eq == std::string::npos)
            out.emplace_back(Lower(w), "");
        else
            out.emplace_back(Lower(Trim(w.substr(0, eq))), std::string(Trim(w.substr(eq + 1))));
    }
    return out;
}

std::optional<long> Number(std::string_view text) {
    text = Trim(text);
    int base = 10;
    // More than two characters are needed, so "0x" alone stays decimal and fails, while "0x1F"
    // gives 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // The whole text must be a number: "12ab" and an empty or blank text give nothing.
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::string Value(const KeyList& keys, std::string_view key, std::string_view def) {
    for (const auto& [k, v] : keys)
        if (k == key)
            return v;
    return std::string(def);
}

std::optional<std::vector<BYTE>> FromHex(std::string_view text) {
    std::vector<BYTE> out;
    int high = quillon::kNotADigit;
    for (char c : text) {
        const int d = quillon::HexDigitValue(c);
        if (d == quillon::kNotADigit) {
            // A separator may stand only between bytes: "0A:1B" passes, "0:A" fails.
            if (high != quillon::kNotADigit || (c != ':' && c != '-' && c != ','))
                return std::nullopt;
            continue;
        }
        if (high == quillon::kNotADigit) {
            high = d;
        } else {
            out.push_back(static_cast<BYTE>(high << 4 | d));
            high = quillon::kNotADigit;
        }
    }
    // An odd digit count leaves a half byte and fails; an empty text gives no bytes.
    if (high != quillon::kNotADigit)
        return std::nullopt;
    return out;
}

std::string ToHex(std::span<const BYTE> bytes, std::size_t limit, std::string_view separator) {
    std::string out;
    char buf[3];
    // A limit of 0 means none; bytes 01 02 03 04 with limit 2 give "01 02 ...".
    const std::size_t n = limit && bytes.size() > limit ? limit : bytes.size();
    out.reserve(n * (2 + separator.size()));
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            out += separator;
        // Three chars fit two digits and the terminator.
        std::snprintf(buf, sizeof(buf), "%02X", bytes[i]);
        out += buf;
    }
    if (n < bytes.size())
        out += " ...";
    return out;
}

} // namespace sim::common
