/*
 * Saves an operation set read back from the writer as an operation file, and reads the "/u"
 * user-data value of a command line. The save parses the auto-command blocks into the set, writes
 * the user data's preload files beside the target, then saves the file itself. The command-line
 * side locates "/u", collects its value while honouring double quotes, and refuses any text after
 * it before handing the value to the user-data parser.
 */
#include "tessaro/settings/SmartFiles.h"

#include "tessaro/settings/Preload.h"
#include "tessaro/settings/SmartProgramming.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace smart {

int SaveAutoCommandSpecialDataAsSPC(CSmartProgramming& smart, spc::SpcFileHost& host,
                                    const std::string& spcPath, std::span<const BYTE> autoCommand,
                                    std::span<const BYTE> userData, int showResult) {
    // An empty auto-command writes nothing and still reports success.
    if (autoCommand.empty())
        return 1;
    // What cannot be read still leaves an operation file with the parts that were.
    (void)smart.ParseAutoCommand(autoCommand);
    // Preload files are written only when the user data parse to 1; otherwise they are skipped and
    // the operation file is still saved.
    if (!userData.empty() && smart.ParseSpecialData(userData) == 1) {
        std::vector<std::string> saved;
        std::string error;
        if (!preload::SavePreloadAsFiles(smart.m_CurOperation.spSpecialData, preload::ExportBase(spcPath),
                                         saved, error)) {
            if (showResult && host.ShowSaveResult)
                host.ShowSaveResult(spcPath, false);
            // A failed preload write returns before the operation file is saved.
            return 0;
        }
        if (showResult && host.ShowSaveResult)
            for (const auto& name : saved)
                host.ShowSaveResult(name, true);
    }
    return spc::SaveConfig(smart, host, showResult, spcPath);
}

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// The "/u" text's value and where it ends in the line (npos without "/u").
std::pair<std::string, std::size_t> ParameterAt(const std::string& commandLine) {
    const std::size_t at = commandLine.find("/u");
    if (at == std::string::npos)
        return {{}, std::string::npos};
    // Blanks after "/u" are skipped; quote characters stay in the value, and each one toggles
    // whether a blank ends it. For `x /u "a b" c` the value is `"a b"` and the end is the blank
    // before `c`.
    std::size_t i = at + 2;
    while (i < commandLine.size() && Blank(commandLine[i]))
        ++i;
    std::string out;
    bool quoted = false;
    for (; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (!quoted && Blank(c))
            break;
        if (c == '"')
            quoted = !quoted;
        out += c;
    }
    return {out, i};
}

} // namespace

std::string UserDataParameter(const std::string& commandLine) {
    return ParameterAt(commandLine).first;
}

std::string TextAfterUserData(const std::string& commandLine) {
    const std::size_t end = ParameterAt(commandLine).second;
    if (end == std::string::npos)
        return {};
    const std::size_t from = commandLine.find_first_not_of(" \t", end);
    if (from == std::string::npos)
        return {};
    // Trailing blanks are trimmed, so the example above yields "c".
    return commandLine.substr(from, commandLine.find_last_not_of(" \t") - from + 1);
}

int CMDParseAndCheckSpecialData(int /*unused*/, const std::string& commandLine, _SPECIAL_DATA& sp,
                                const userdata::UserDataContext& ctx) {
    sp.Clear();
    std::string messages;
    // The user data end at the first blank outside quotes; a word after them (a stray
    // switch, a second value) is refused rather than dropped unseen.
    int result = 0;
    if (const std::string after = TextAfterUserData(commandLine); !after.empty())
        messages = "- Unexpected text \"" + after + "\" after the user-specified data\n";
    else
        result = userdata::SaveOperation(UserDataParameter(commandLine), sp, ctx, messages);
    // Messages are printed only on failure, and text after the value always fails.
    if (!result) {
        std::fputs(messages.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return result;
}

} // namespace smart
