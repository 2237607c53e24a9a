#include "tests/campaign/Texts.h"

#include <regex>
#include <sstream>

namespace campaign {

namespace {

bool IsSuccessLine(const std::string& line) {
    static const std::regex kSuccess("^(Complete and ok|Complete|Complete and configure intelligent burn.*|"
                                     ".* saved)\\s*$");
    return std::regex_match(line, kSuccess);
}

// The echo, "Loading....", a step's "Programming ......", the success lines and an
// upload's "<file> saved" say nothing about a failure.
bool SaysNothing(const std::string& line) {
    static const std::regex kQuiet("^(Command: .*|Loading\\.+|.* \\.{6}|\\s*)$");
    return std::regex_match(line, kQuiet) || IsSuccessLine(line);
}

// The progress on standard error: " 42%" again and again, each after a carriage return.
bool IsProgress(const std::string& line) {
    static const std::regex kProgress("^(\\s*\\d{1,3}%)*\\s*$");
    return std::regex_match(line, kProgress);
}

} // namespace

bool SaysSuccess(const std::string& out) {
    // The last word counts: "Complete and ok", then "<file> save failed !", is a failure.
    bool success = false;
    std::istringstream o(out);
    for (std::string line; std::getline(o, line);)
        if (IsSuccessLine(line))
            success = true;
        else if (!SaysNothing(line))
            success = false;
    return success;
}

std::vector<std::string> TellingLines(const std::string& out, const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream o(out);
    for (std::string line; std::getline(o, line);)
        if (!SaysNothing(line))
            lines.push_back(line);
    std::istringstream e(err);
    for (std::string line; std::getline(e, line);) {
        // The progress rewrites its line: what follows the last carriage return stays.
        std::string shown;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '\r');)
            if (!IsProgress(part))
                shown = part;
        if (!shown.empty())
            lines.push_back(shown);
    }
    return lines;
}

} // namespace campaign
