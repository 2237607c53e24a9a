// What a run of dolvar said: the lines that tell a user something beyond the
// command's echo, its progress and its success lines. A failure must carry one.
#pragma once

#include <string>
#include <vector>

namespace campaign {

// The telling lines of standard output and standard error, in that order.
std::vector<std::string> TellingLines(const std::string& out, const std::string& err);

// A console session's answer ends in a success line (nothing that tells of a failure
// after it): the console gives no exit status per command, so that line is what
// tells the operator the command went well.
bool SaysSuccess(const std::string& out);

} // namespace campaign
