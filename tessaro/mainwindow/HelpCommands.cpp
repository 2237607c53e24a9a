// The Help menu's user's guides, chosen by the language's code page, opened through
// the shell seam; the Setting menu's programming speed and programming interface.
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tessaro/core/App.h"
#include "tessaro/mainwindow/HiddenCommands.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/settings/ShellOpen.h"

#include <cstdio>
#include <filesystem>

namespace mainui {

std::string GuidePath(const std::string& programFolder, const std::string& baseName,
                      const std::string& codePage) {
    return (std::filesystem::path(programFolder) / "Manual" / (baseName + "(" + codePage + ").pdf")).string();
}

} // namespace mainui

namespace {

std::string Format(const std::string& format, const std::string& text) {
    std::vector<char> out(format.size() + text.size() + 32);
    std::snprintf(out.data(), out.size(), format.c_str(), text.c_str());
    return out.data();
}

std::string Format(const std::string& format, int value) {
    char out[256];
    std::snprintf(out, sizeof out, format.c_str(), value);
    return out;
}

} // namespace

int CMainUI::ShellExecuteFW(const std::string& document) {
    const int result = tessaro::ShellOpenDocument(document);
    if (tessaro::ShellSucceeded(result)) {
        return result;
    }
    const std::string text =
        result == tessaro::SHELL_ERR_NO_ASSOCIATION
            ? Format(m_pApp->LoadLocalFormat("Unable to open '%s'.\nPlease install Acrobat Reader."),
                     document)
            : Format(m_pApp->LoadLocalFormat("Error Code:%d"), result);
    m_pApp->MsgBox(m_hWnd, text.c_str(), "Warning", MB_OK);
    return result;
}

void CMainUI::OpenUsersGuide(const std::string& baseName) {
    const std::string language = m_pApp->m_strLangPath + "/" + m_pApp->m_sCurLang;
    const std::string codePage =
        GetPrivateProfileString("descriptor", "ACP", "English", language).substr(0, 2000);
    std::string path = mainui::GuidePath(m_pApp->m_sCurPath, baseName, codePage);
    if (!m_pApp->TestFileIsExist(path, 0)) {
        path = mainui::GuidePath(m_pApp->m_sCurPath, baseName, "1252");
    }
    ShellExecuteFW(path);
}

void CMainUI::OnSpeedMenuCommand(UINT command) {
    if (static_cast<int>(command) - static_cast<int>(mainui::ID_SPEED_FIRST) == m_pApp->m_nCurSpeedIdx) {
        return;
    }
    m_pApp->m_nCurSpeedIdx = static_cast<int>(command - mainui::ID_SPEED_FIRST);
    ResetAndRefresh(0);
    m_pApp->ShowMsgByString("You need to execute 'Menu/File/Download' to download your setting to writer",
                            nullptr, "Warning", 1, "", 1, 0);
}

void CMainUI::SetProgMode(int mode) {
    _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (body != nullptr) {
        if (body->bProgMode == mode) {
            return;
        }
        body->bProgMode = mode;
    }
    m_pApp->m_dwSWState = 0;
    UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
}
