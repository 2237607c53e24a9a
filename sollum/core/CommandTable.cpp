/*
 * Holds the console's command table and the helpers that turn a line into a CommandRecord.
 * CleanLine strips the comment and outer blanks, and SplitFirstWord separates the name. The name
 * is matched without case against the table, and the row's ArgUse decides what becomes of the
 * rest. LookupCommand and CommandTable give the same rows to their callers.
 */
#include "sollum/core/CommandTable.h"

#include "common/DriverText.h"
#include "sollum/core/CmdModeCodes.h"

#include <algorithm>
#include <array>

namespace sollum {
namespace {

// In the order the console has always listed them.
constexpr std::array kCommands = {
    CommandRow{"Open", CMDMODE_OPEN, ArgUse::Keep},
    CommandRow{"Download", CMDMODE_DOWNLOAD, ArgUse::None},
    CommandRow{"Upload", CMDMODE_UPLOAD, ArgUse::Keep},
    CommandRow{"Save", CMDMODE_SAVE, ArgUse::SaveAsArg},
    CommandRow{"Exit", CMDMODE_EXIT, ArgUse::None},
    CommandRow{"SelectIC", CMDMODE_SELECT_IC, ArgUse::Keep},
    CommandRow{"Run", CMDMODE_RUN, ArgUse::Keep},
    CommandRow{"Blank", CMDMODE_BLANK, ArgUse::None},
    CommandRow{"Program", CMDMODE_PROGRAM, ArgUse::None},
    CommandRow{"Verify", CMDMODE_VERIFY, ArgUse::None},
    CommandRow{"Erase", CMDMODE_ERASE, ArgUse::None},
    CommandRow{"Lock", CMDMODE_LOCK, ArgUse::None},
    CommandRow{"Read", CMDMODE_READ, ArgUse::None},
    CommandRow{"ModifyDDF", CMDMODE_MODIFY_DDF, ArgUse::Keep},
    CommandRow{"ModifyRC", CMDMODE_MODIFY_RC, ArgUse::Keep},
    CommandRow{"ModifyROM", CMDMODE_MODIFY_ROM, ArgUse::Keep},
    CommandRow{"ModifyAllROM", CMDMODE_MODIFY_ALL_ROM, ArgUse::Keep},
    CommandRow{"ReadROM", CMDMODE_READ_ROM, ArgUse::Keep},
    CommandRow{"GetFirstEmpty", CMDMODE_GET_FIRST_EMPTY, ArgUse::Keep},
    CommandRow{"SetProgMode", CMDMODE_SET_PROG_MODE, ArgUse::Keep},
    CommandRow{"SetErase", CMDMODE_SET_ERASE, ArgUse::Keep},
    CommandRow{"SetCheckID", CMDMODE_SET_CHECK_ID, ArgUse::Keep},
    CommandRow{"FileCompare", CMDMODE_FILE_COMPARE, ArgUse::Keep},
    CommandRow{"SaveLog", CMDMODE_SAVE_LOG, ArgUse::Keep},
    CommandRow{"ResetTimer", CMDMODE_RESET_TIMER, ArgUse::Keep},
    CommandRow{"StopTimer", CMDMODE_STOP_TIMER, ArgUse::Keep},
    CommandRow{"ResumeTimer", CMDMODE_RESUME_TIMER, ArgUse::Keep},
    CommandRow{"PrintTimer", CMDMODE_PRINT_TIMER, ArgUse::Keep},
    CommandRow{"SetRandomBank", CMDMODE_SET_RANDOM_BANK, ArgUse::Keep},
    CommandRow{"GetRandom", CMDMODE_GET_RANDOM, ArgUse::Keep},
    CommandRow{"CLS", CMDMODE_CLS, ArgUse::None},
    CommandRow{"Q", CMDMODE_CLOSE, ArgUse::None},
};

// These are the blanks trimmed from the ends; any other whitespace character counts as text.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::span<const CommandRow> CommandTable() {
    return kCommands;
}

// A linear search in which the first matching row wins: "save", "SAVE" and "Save" all give
// CMDMODE_SAVE. An empty name matches no row.
ULONG_PTR LookupCommand(std::string_view name) {
    const auto row = std::ranges::find_if(
        kCommands, [&](const CommandRow& r) { return drivertext::EqualsNoCase(r.name, name); });
    return row == kCommands.end() ? CMDMODE_UNKNOWN : row->code;
}

// Trims on the view and copies once: " \tRun x\r\n" gives "Run x".
std::string TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// The comment is cut before tabs are replaced, so "Open a.bin\t// note" gives "Open a.bin". A "//"
// anywhere in an argument also ends the line there.
std::string CleanLine(std::string_view line) {
    std::string text(line.substr(0, line.find("//")));
    std::ranges::replace(text, '\t', ' ');
    return TrimBlanks(text);
}

// Splits only at a space, so it expects a cleaned line whose tabs are already spaces. "SetErase
// 1" gives ("SetErase", "1") because the rest is trimmed; a line with no space is all name.
std::pair<std::string, std::string> SplitFirstWord(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        return {std::string(text), {}};
    }
    return {std::string(text.substr(0, blank)), TrimBlanks(text.substr(blank + 1))};
}

// Unlike LookupCommand, this returns nothing for an unknown name, so the dispatcher can print
// Invalid Command.
std::optional<CommandRecord> ParseCommandLine(std::string_view line) {
    const auto [name, rest] = SplitFirstWord(CleanLine(line));
    const auto row = std::ranges::find_if(
        kCommands, [&](const CommandRow& r) { return drivertext::EqualsNoCase(r.name, name); });
    if (row == kCommands.end()) {
        return std::nullopt;
    }
    // An empty rest leaves the argument absent rather than empty, which SaveLog reads as the
    // default file.
    CommandRecord record{row->code, std::nullopt};
    switch (row->arg) {
    case ArgUse::None:
        break;
    case ArgUse::Keep:
        if (!rest.empty()) {
            record.argument = rest;
        }
        break;
    // "Save" stays CMDMODE_SAVE with no argument, while "Save out.bin" becomes CMDMODE_SAVE_AS
    // with the argument out.bin.
    case ArgUse::SaveAsArg:
        if (!rest.empty()) {
            record.code = CMDMODE_SAVE_AS;
            record.argument = rest;
        }
        break;
    }
    return record;
}

} // namespace sollum
