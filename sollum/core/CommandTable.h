// The console's command table and the line parser that both the keyboard and
// the batch interpreter use: one row per command, looked up without case.
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sollum {

enum class ArgUse : unsigned char {
    None,      // the rest of the line is ignored
    Keep,      // the rest of the line is the argument
    SaveAsArg, // without an argument Save; with one, Save As (another code)
};

struct CommandRow {
    std::string_view name;
    ULONG_PTR code;
    ArgUse arg;
};

std::span<const CommandRow> CommandTable();

// The row's code, or CMDMODE_UNKNOWN.
ULONG_PTR LookupCommand(std::string_view name);

// A parsed command line: the code and its argument (none when the code keeps no
// argument or the line has none).
struct CommandRecord {
    ULONG_PTR code = 0;
    std::optional<std::string> argument;
};

// Cut at the first "//", tabs made blanks, blanks trimmed at both ends.
std::string CleanLine(std::string_view line);

// Blanks (space, tab, CR, LF) trimmed at both ends.
std::string TrimBlanks(std::string_view text);

// The first word (up to the first blank) and the trimmed rest.
std::pair<std::string, std::string> SplitFirstWord(std::string_view text);

// Nothing for a line whose name is no command (an empty line included).
std::optional<CommandRecord> ParseCommandLine(std::string_view line);

} // namespace sollum
