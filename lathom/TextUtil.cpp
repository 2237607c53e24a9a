/*
 * Stateless helpers for reading the driver description text and the bit fields it describes.
 * GetBraced and SplitComma consume a string front to back, the way the parsers take tokens, while
 * the other helpers compute a value from their arguments alone.
 */
#include "lathom/TextUtil.h"

#include "common/HexDigit.h"

#include <algorithm>
#include <cctype>

namespace lathom {
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

void RemoveAll(std::string& text, char c) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
}

std::string GetBraced(std::string& text) {
    const std::size_t open = text.find('{');
    if (open == std::string::npos)
        return {};
    int depth = 0;
    // depth counts the opening brace itself first, so "{a{b}c}d" returns "a{b}c" and leaves "d";
    // any text before the first "{" is dropped.
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0) {
            std::string inner = text.substr(open + 1, i - open - 1);
            text = text.substr(i + 1);
            return inner;
        }
    }
    // For unclosed braces, everything after the first "{" is returned and the text is emptied.
    std::string inner = text.substr(open + 1);
    text.clear();
    return inner;
}

bool HexToBytes(std::string_view text, std::vector<std::uint8_t>& out, bool mostSignificantFirst) {
    std::string t = ToUpper(text);
    if (t.find("0X") == std::string::npos)
        return false;
    // Every "0X" is removed, not only a leading one, so the digits of several prefixed groups run
    // together; a space left between digits fails the hex check below.
    for (std::size_t at; (at = t.find("0X")) != std::string::npos;)
        t.erase(at, 2);
    t = Trim(t);
    std::vector<std::uint8_t> bytes; // least significant first
    for (char c : t)
        if (!quillon::IsHexDigit(c))
            return false;
    // Pairs are taken from the right, so "0xABC" gives 0xBC, then 0x0A. A bare "0x" gives true
    // with an empty out.
    for (std::size_t end = t.size(); end > 0;) {
        const std::size_t begin = end >= 2 ? end - 2 : 0;
        std::uint8_t b = 0;
        for (std::size_t i = begin; i < end; ++i)
            b = static_cast<std::uint8_t>(b * 16 + quillon::HexDigitValue(t[i]));
        bytes.push_back(b);
        end = begin;
    }
    if (mostSignificantFirst)
        std::reverse(bytes.begin(), bytes.end());
    out = std::move(bytes);
    return true;
}

void GetMaskShift(std::uint32_t mask, std::uint8_t& count, std::uint8_t& first) {
    count = 0;
    first = 0;
    mask &= 0xFF;
    if (mask == 0)
        return;
    // Only the run starting at the lowest set bit counts: mask 0x3C gives first 2 and count 4, and
    // mask 0x05 gives first 0 and count 1.
    while (!(mask & (1u << first)))
        ++first;
    for (unsigned b = first; b < 8 && (mask & (1u << b)); ++b)
        ++count;
}

std::uint32_t MaxValueForBits(std::uint32_t type, std::uint32_t bits) {
    if (type == 0 || type == 12 || type == 14)
        return 1023;
    bits &= 0xFF;
    if (bits == 0)
        return 0;
    if (bits >= 32)
        return 0xFFFFFFFFu;
    return (1u << bits) - 1;
}

std::vector<std::string> SplitComma(std::string_view text) {
    std::vector<std::string> out;
    std::string rest(text);
    // GetToken removes each piece with its comma, and a blank remainder ends the loop, so a
    // trailing comma adds no empty piece.
    while (!Trim(rest).empty())
        out.push_back(GetToken(rest, ","));
    return out;
}

} // namespace lathom
