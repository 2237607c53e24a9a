// The "key=value" words of scenario sections and control lines, numbers in
// decimal or 0x hex, and bytes as hexadecimal text: the vocabulary every
// simulator's requests are written in.
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim::common {

// Keys lower-cased, values trimmed, order kept; a word without '=' has an empty value.
using KeyList = std::vector<std::pair<std::string, std::string>>;

KeyList SplitKeys(std::string_view text);
std::optional<long> Number(std::string_view text);
// Sets `field` to the number `text` when it lies in [lo, hi]; false, and `field`
// unchanged, otherwise.
template <class T> bool SetNumber(T& field, std::string_view text, long lo, long hi) {
    const auto n = Number(text);
    if (!n || *n < lo || *n > hi)
        return false;
    field = static_cast<T>(*n);
    return true;
}
// A value of an enumeration with its word in requests and descriptions.
template <class E> struct Named {
    std::string_view name;
    E value;
};
template <class E> bool SetByName(E& field, std::string_view text, std::span<const Named<E>> names) {
    for (const auto& n : names)
        if (n.name == text) {
            field = n.value;
            return true;
        }
    return false;
}
template <class E> std::string_view NameOf(E value, std::span<const Named<E>> names) {
    for (const auto& n : names)
        if (n.value == value)
            return n.name;
    return "?";
}
// The value of the first `key`, or `def`.
std::string Value(const KeyList& keys, std::string_view key, std::string_view def = "");
// "0A1B..." with optional ':', '-' or ',' between bytes; nothing on any other character.
std::optional<std::vector<BYTE>> FromHex(std::string_view text);
// "0A 1B ..." (bytes apart by `separator`); with a limit, longer runs end in " ...".
std::string ToHex(std::span<const BYTE> bytes, std::size_t limit = 0, std::string_view separator = " ");

} // namespace sim::common
