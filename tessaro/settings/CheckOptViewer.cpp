/*
 * Finds and starts an external program chosen by folder. OnBtnPath stores the folder picked in a
 * dialog. OnOk looks for kProgramName in that folder or its BIN subfolder, matching names in any
 * case, records the result under OPTIONVIEW_EXE in the configuration file and launches the
 * program. OnOk uses only the stored folder, so with no folder stored it finds nothing.
 */
#include "tessaro/settings/CheckOptViewer.h"

#include "platform/nocase.h"
#include "platform/profile.h"
#include "tessaro/core/App.h"
#include "tessaro/settings/ShellOpen.h"
#include "tessaro/settings/ToolDialogs.h"

namespace {

namespace fs = std::filesystem;

// The entry of `dir` whose name is `name` in any case and which passes `accept`.
template <class Accept>
std::optional<fs::path> FindNoCase(const fs::path& dir, const std::string& name, Accept accept) {
    std::error_code ec;
    // Errors from the listing end the search with nothing found rather than throwing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (platform::EqualNoCase(it->path().filename().string(), name) && accept(it->path())) {
            return it->path();
        }
    }
    return std::nullopt;
}

} // namespace

CCheckOptViewer::CCheckOptViewer(CTessaroApp& app) : m_pApp(app) {}

bool CCheckOptViewer::OnBtnPath() {
    const auto folder = tessaro::ShowToolFolderDialog(m_pApp.LoadLocalString(kBrowseTitle));
    if (!folder) {
        return false;
    }
    m_strFolder = *folder;
    return true;
}

std::optional<fs::path> CCheckOptViewer::FindProgram(const std::string& folder) {
    if (folder.empty()) {
        return std::nullopt;
    }
    fs::path dir(folder);
    // A trailing separator leaves an empty file name, so "tool/BIN/" is walked up to "tool/BIN"
    // before its name is compared.
    while (dir.has_relative_path() && dir.filename().empty()) {
        dir = dir.parent_path(); // "…/BIN/" is "…/BIN"
    }
    std::error_code ec;
    const auto isDir = [&ec](const fs::path& p) { return fs::is_directory(p, ec); };
    const auto isFile = [&ec](const fs::path& p) { return fs::is_regular_file(p, ec); };
    // A folder already named BIN in any case is searched directly; otherwise its child directory
    // of that name is used.
    if (!platform::EqualNoCase(dir.filename().string(), "BIN")) {
        const auto bin = FindNoCase(dir, "BIN", isDir);
        if (!bin) {
            return std::nullopt;
        }
        dir = *bin;
    }
    return FindNoCase(dir, kProgramName, isFile);
}

void CCheckOptViewer::OnOk() {
    const auto program = FindProgram(m_strFolder);
    if (!program) {
        ::WritePrivateProfileString("OPTIONVIEW_EXE", "Path", "", m_pApp.m_strConfigINI);
        m_pApp.ShowMsgByString("Can not find Varrowe.exe.", nullptr, "Warning", 1, "", 1, 0);
        return;
    }
    ::WritePrivateProfileString("OPTIONVIEW_EXE", "Path", program->string(), m_pApp.m_strConfigINI);
    std::vector<std::string> args;
    if (!m_pApp.m_strFileName.empty()) {
        args.push_back(m_pApp.m_strFileName);
    }
    tessaro::ShellStartProgram(program->string(), args);
}
