#include "tessaro/settings/SmartFiles.h"

#include "tessaro/settings/Preload.h"
#include "tessaro/settings/SmartProgramming.h"

#include <cstdio>
#include <vector>

namespace smart {

int SaveAutoCommandSpecialDataAsSPC(CSmartProgramming& smart, spc::SpcFileHost& host,
                                    const std::string& spcPath, std::span<const BYTE> autoCommand,
                                    std::span<const BYTE> userData, int showResult) {
    if (autoCommand.empty())
        return 1;
    // What cannot be read still leaves an operation file with the parts that were.
    (void)smart.ParseAutoCommand(autoCommand);
    if (!userData.empty() && smart.ParseSpecialData(userData) == 1) {
        std::vector<std::string> saved;
        std::string error;
        if (!preload::SavePreloadAsFiles(smart.m_CurOperation.spSpecialData, preload::ExportBase(spcPath),
                                         saved, error)) {
            if (showResult && host.ShowSaveResult)
                host.ShowSaveResult(spcPath, false);
            return 0;
        }
        if (showResult && host.ShowSaveResult)
            for (const auto& name : saved)
                host.ShowSaveResult(name, true);
    }
    return spc::SaveConfig(smart, host, showResult, spcPath);
}

std::string UserDataParameter(const std::string& commandLine) {
    const std::size_t at = commandLine.find("/u");
    if (at == std::string::npos)
        return {};
    std::size_t i = at + 2;
    while (i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t'))
        ++i;
    std::string out;
    bool quoted = false;
    for (; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (!quoted && (c == ' ' || c == '\t'))
            break;
        if (c == '"')
            quoted = !quoted;
        out += c;
    }
    return out;
}

int CMDParseAndCheckSpecialData(int /*unused*/, const std::string& commandLine, _SPECIAL_DATA& sp,
                                const userdata::UserDataContext& ctx) {
    sp.Clear();
    std::string messages;
    const int result = userdata::SaveOperation(UserDataParameter(commandLine), sp, ctx, messages);
    if (!result) {
        std::fputs(messages.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return result;
}

} // namespace smart
