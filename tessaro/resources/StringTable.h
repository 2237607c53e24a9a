// Tessaro's string table: the English text of every message, keyed by its id.
// The English text is also the key under which a language file translates it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tessaro {

struct StringResource {
    int id;
    std::string_view text;
};

// Every entry of the table, by ascending id.
std::span<const StringResource> AllStringResources();

// The English text of string `id`, or nothing when the table has no such entry.
std::optional<std::string_view> FindStringResource(int id);

// The English text of string `id`; an unknown id gives an empty text, as loading
// a missing resource does.
std::string_view LoadStringResource(int id);

} // namespace tessaro
