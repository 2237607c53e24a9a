// The Varrowe locator (template 302, caption "Warning") without its window: the
// user names the folder where the development environment is installed, the
// dialog finds the option viewer Varrowe in its BIN folder, remembers it in
// Config.ini ([OPTIONVIEW_EXE] Path) and starts it with the current programming file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class CTessaroApp;

class CCheckOptViewer {
public:
    static constexpr int IDD = 302;
    static constexpr int IDC_FOLDER = 1449;
    static constexpr int IDC_BTN_PATH = 1450;
    static constexpr char kProgramName[] = "Varrowe";
    static constexpr char kBrowseTitle[] = "Select project location...";

    explicit CCheckOptViewer(CTessaroApp& app);

    // The "..." button: the folder browser; true when a folder was chosen (m_strFolder).
    bool OnBtnPath();
    // OK: finds and remembers the program and starts it, or clears the remembered
    // path and says so. The dialog ends either way.
    void OnOk();

    // The program in the folder's BIN folder (the folder itself when it is one),
    // names compared without case; nothing when there is none.
    static std::optional<std::filesystem::path> FindProgram(const std::string& folder);

    std::string m_strFolder; // the text of 1449

private:
    CTessaroApp& m_pApp;
};
