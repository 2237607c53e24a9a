// The Help menu's user's guides and the Tool menu's option viewer Varrowe, chosen by the language's code
// page, opened through the shell seam; the Setting menu's programming speed and programming interface.
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tessaro/core/App.h"
#include "tessaro/mainwindow/HiddenCommands.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/settings/CheckOptViewer.h"
#include "tessaro/settings/ShellOpen.h"
#include "tessaro/settings/ToolDialogs.h"

#include <cstdio>
#include <filesystem>

namespace mainui {

std::string GuidePath(const std::string& programFolder, const std::string& baseName,
                      const std::string& codePage) {
    // A program folder "/opt/app", base name "Guide" and code page "1252" give
    // "/opt/app/Manual/Guide(1252).pdf".
    return (std::filesystem::path(programFolder) / "Manual" / (baseName + "(" + codePage + ").pdf")).string();
}

} // namespace mainui

namespace {

std::string Format(const std::string& format, const std::string& text) {
    // The buffer is the format's length plus the text's plus 32, room for one %s of the text;
    // snprintf cuts anything longer and always ends the result with a terminator.
    std::vector<char> out(format.size() + text.size() + 32);
    std::snprintf(out.data(), out.size(), format.c_str(), text.c_str());
    return out.data();
}

std::string Format(const std::string& format, int value) {
    char out[256];
    // The fixed 256-byte buffer holds one formatted int; snprintf cuts a longer result.
    std::snprintf(out, sizeof out, format.c_str(), value);
    return out;
}

} // namespace

// Hands back the shell's result either way; on failure, no association asks for a PDF reader and
// any other code is shown as a number.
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
    // The code page comes from the ACP key of the language file's descriptor section, with
    // "English" as the default, and is cut to 2000 characters.
    const std::string codePage =
        GetPrivateProfileString("descriptor", "ACP", "English", language).substr(0, 2000);
    std::string path = mainui::GuidePath(m_pApp->m_sCurPath, baseName, codePage);
    // When the guide for that code page is missing, the 1252 guide is opened without an existence
    // check of its own.
    if (!m_pApp->TestFileIsExist(path, 0)) {
        path = mainui::GuidePath(m_pApp->m_sCurPath, baseName, "1252");
    }
    ShellExecuteFW(path);
}

void CMainUI::OnSpeedMenuCommand(UINT command) {
    // Choosing the speed already in force does nothing: ID_SPEED_FIRST + 2 while the index is 2
    // returns here.
    if (static_cast<int>(command) - static_cast<int>(mainui::ID_SPEED_FIRST) == m_pApp->m_nCurSpeedIdx) {
        return;
    }
    // Only the software's index changes here, which is why the user is told to download the
    // setting to the writer.
    m_pApp->m_nCurSpeedIdx = static_cast<int>(command - mainui::ID_SPEED_FIRST);
    ResetAndRefresh(0);
    m_pApp->ShowMsgByString("You need to execute 'Menu/File/Download' to download your setting to writer",
                            nullptr, "Warning", 1, "", 1, 0);
}

void CMainUI::SetProgMode(int mode) {
    _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (body != nullptr) {
        // An unchanged mode returns without a refresh; with no body, the state is still reset and
        // the window updated.
        if (body->bProgMode == mode) {
            return;
        }
        body->bProgMode = mode;
    }
    m_pApp->m_dwSWState = 0;
    UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
}

// ---- Tool > Varrowe ------------------------------------------------------------------------

int CMainUI::CheckOptionView(std::string& path) {
    std::string configured = GetPrivateProfileString("OPTIONVIEW_EXE", "Path", "", m_pApp->m_strConfigINI);
    // The configured path is cut to 260 characters; is_regular_file reports errors through ec
    // instead of throwing, and on 0 the caller's path is left as it was.
    configured = configured.substr(0, 260);
    std::error_code ec;
    if (configured.empty() || !std::filesystem::is_regular_file(configured, ec)) {
        return 0;
    }
    path = configured;
    return 1;
}

void CMainUI::OnOptionView() {
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    // With no body selected the option-size check is skipped.
    if (body != nullptr && body->nSizeOfOpt == 0) {
        m_pApp->MsgBox(m_hWnd, m_pApp->LoadLocalString("Option no exist!").c_str(), "Warning",
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    const auto error = [this](int code) {
        m_pApp->MsgBox(m_hWnd, platform::registry::ErrorText(code).c_str(), "Error",
                       MB_OK | MB_ICONINFORMATION);
    };
    // The development environment's products under the machine key, each with its
    // versions; the first version that names its folder ("Dir") wins.
    int code = 0;
    // A failed enumeration shows the registry's error text and ends the command.
    const auto products = platform::registry::EnumMachineSubKeys("", code);
    if (!products) {
        error(code);
        return;
    }
    std::optional<std::string> dir;
    for (const std::string& product : *products) {
        const auto versions = platform::registry::EnumMachineSubKeys(product, code);
        if (!versions) {
            error(code);
            return;
        }
        for (const std::string& version : *versions) {
            dir = platform::registry::GetMachineString(product + "\\" + version, "Dir");
            if (dir) {
                break;
            }
            // A message for code 2 appears for each version that lacks "Dir", while the search
            // goes on.
            error(2); // no "Dir": the walk goes on
        }
        if (dir) {
            break;
        }
    }
    // The loaded file name goes to the viewer as a single argument.
    const std::vector<std::string> args = {m_pApp->m_strFileName};
    if (dir) {
        if (const auto program = CCheckOptViewer::FindProgram(*dir)) {
            const int result = tessaro::ShellStartProgram(program->string(), args);
            if (!tessaro::ShellSucceeded(result)) {
                const std::string text =
                    result == tessaro::SHELL_ERR_NO_ASSOCIATION
                        ? Format(m_pApp->LoadLocalFormat("Unable to open '%s'.\nPlease Acrobat Reader."),
                                 program->string())
                        : Format(m_pApp->LoadLocalFormat("Error Code:%d"), result);
                m_pApp->MsgBox(m_hWnd, text.c_str(), "Warning", MB_OK);
            }
            // Once a program has been found the command ends here, whether or not it started, so
            // the configured path and the locator are tried only when none was found.
            return;
        }
    }
    std::string configured;
    // Next comes the path from the configuration file, and last the locator dialog.
    if (CheckOptionView(configured)) {
        tessaro::ShellStartProgram(configured, args);
        return;
    }
    CCheckOptViewer locator(*m_pApp);
    tessaro::RunToolDialog(locator);
}
