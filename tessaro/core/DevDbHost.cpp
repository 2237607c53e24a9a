/*
 * Implements the stand-alone host. Folders fall back to the platform's rule when unset. Texts go
 * by caller type to standard output, nowhere, or a recorded box that is also written to standard
 * error. The file dialog and Warn only count and record, for the caller to inspect afterwards.
 */
#include "tessaro/core/DevDbHost.h"

#include "platform/paths.h"

#include <cstdio>
#include <iostream>

std::filesystem::path CDevDbHost::GetProgramFolder() {
    // An empty member counts as unset, so assigning m_programFolder redirects the host; otherwise
    // the platform's rule decides on each call.
    return m_programFolder.empty() ? platform::ProgramFolder() : m_programFolder;
}

std::filesystem::path CDevDbHost::GetLocalAppDataFolder() {
    return m_localAppData.empty() ? platform::LocalAppDataFolder() : m_localAppData;
}

std::string CDevDbHost::ShowMsgByString(const std::string& text, const std::string& caption,
                                        bool /*translate*/, bool show) {
    // With show false the text comes back without being printed or added to m_boxes.
    if (!show) {
        return text;
    }
    switch (GetCallerType()) {
    case CALLER_TYPE_DOS_CMD:
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        break;
    case CALLER_TYPE_WIN_APP:
        // An outside program without a message window sees nothing.
        break;
    default:
        MessageBoxOK(text, caption);
        break;
    }
    return text;
}

std::string CDevDbHost::ShowMsgByID(int /*id*/, const std::string& english, const std::string& caption) {
    return ShowMsgByString(english, caption, true, true);
}

void CDevDbHost::MessageBoxOK(const std::string& text, const std::string& caption) {
    // Each box is kept as caption, '|', text; for example, caption "Error" and text "x" give
    // "Error|x".
    m_boxes.push_back(caption + "|" + text);
    std::cerr << caption << ": " << text << '\n';
}

std::optional<std::filesystem::path> CDevDbHost::OpenFileDialog(const std::string&, const std::string&,
                                                                const std::string&) {
    ++m_nDialogCalls;
    return m_dialogAnswer;
}

void CDevDbHost::Warn(const std::string& text) {
    m_warnings.push_back(text);
    std::cerr << "device database: " << text << '\n';
}

// Knows no firmware numbers: it always answers false and leaves ofw as the caller set it.
bool CDevDbHost::GetOFWFromNFW(DWORD& /*ofw*/, DWORD /*nfw*/) {
    return false;
}
