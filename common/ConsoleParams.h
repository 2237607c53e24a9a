// Where the parameters of a console command line start, shared by the console
// front end (which upper-cases the parameter letters it echoes) and Tessaro's
// parameter reader. A parameter starts at a "/" that begins the line or follows
// white space and is followed by a parameter letter, so a value may hold "/" (a
// Linux path) and runs to the next parameter. Range signs may be chained without
// blanks ("/B/P/VProgram=0-FFh"): a sign directly followed by another sign has an
// empty value, except after /F and /U, whose values are paths.
//
// On Linux an absolute path also starts with "/" after a blank: a word that names
// an existing path, or whose value would hold a "/" that only a path or a package
// name can hold, is text of the value before it and never a parameter. A range
// sign's value may be followed by the next sign without a blank.
#pragma once

#include <sys/stat.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace consoleparams {

// The parameter letters of the console commands.
inline constexpr std::string_view kLetters = "BEFIKLMPRTUVW";

inline char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
inline bool IsLetter(char c) {
    return c != 0 && kLetters.find(Upper(c)) != std::string_view::npos;
}
// The parameters whose values may hold "/": file paths and package names.
inline bool TakesSlash(char c) {
    return c != 0 && std::string_view("FKU").find(Upper(c)) != std::string_view::npos;
}
// The range signs, whose value ends where the next sign follows it without a blank
// ("/PProgram=0h-17Fh/VProgram").
inline bool ChainsSigns(char c) {
    return c != 0 && std::string_view("BELPV").find(Upper(c)) != std::string_view::npos;
}
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the word at `at` (up to the next blank) names a file or folder.
inline bool NamesExistingPath(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && !IsBlank(text[end]))
        ++end;
    struct stat st {};
    return ::stat(std::string(text.substr(at, end - at)).c_str(), &st) == 0;
}

// The positions of the "/" of every parameter, in order.
inline std::vector<std::size_t> KeyPositions(std::string_view text) {
    const std::size_t n = text.size();
    std::vector<std::size_t> starts;
    // Where a range sign's value ended at the "/" of the next sign.
    std::size_t chained = std::string_view::npos;
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] != '/' || i + 1 >= n || !IsLetter(text[i + 1]) ||
            (i != 0 && !IsBlank(text[i - 1]) && i != chained)) {
            continue;
        }
        std::size_t j = i;
        while (!TakesSlash(text[j + 1]) && j + 3 < n && text[j + 2] == '/' && IsLetter(text[j + 3])) {
            j += 2;
        }
        std::size_t end = j + 2;
        while (end < n && !IsBlank(text[end]) && text[end] != '/')
            ++end;
        const bool slashInValue = end < n && text[end] == '/' &&
                                  !(ChainsSigns(text[j + 1]) && end + 1 < n && IsLetter(text[end + 1]));
        if ((slashInValue && !TakesSlash(text[j + 1])) || NamesExistingPath(text, i)) {
            i = end;
            continue;
        }
        for (std::size_t k = i; k <= j; k += 2)
            starts.push_back(k);
        chained = !slashInValue && end < n && ChainsSigns(text[j + 1]) ? end : std::string_view::npos;
        i = j + 1;
    }
    return starts;
}

} // namespace consoleparams
