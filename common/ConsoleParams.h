// Where the parameters of a console command line start, shared by the console
// front end (which upper-cases the parameter letters it echoes) and Tessaro's
// parameter reader. A parameter starts at a "/" that begins the line or follows
// white space and is followed by a parameter letter, so a value may hold "/" (a
// Linux path) and runs to the next parameter. Range signs may be chained without
// blanks ("/B/P/VProgram=0-FFh"): a sign directly followed by another sign has an
// empty value, except after /F and /U, whose values are paths.
#pragma once

#include <cctype>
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

// The positions of the "/" of every parameter, in order.
inline std::vector<std::size_t> KeyPositions(std::string_view text) {
    const std::size_t n = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] != '/' || i + 1 >= n || !IsLetter(text[i + 1]) || (i != 0 && !blank(text[i - 1]))) {
            continue;
        }
        starts.push_back(i);
        std::size_t j = i;
        while (Upper(text[j + 1]) != 'F' && Upper(text[j + 1]) != 'U' && j + 3 < n && text[j + 2] == '/' &&
               IsLetter(text[j + 3])) {
            j += 2;
            starts.push_back(j);
        }
        i = j + 1;
    }
    return starts;
}

} // namespace consoleparams
