// What a command does where the window would ask someone (see Unattended.h), and the
// main object's part of it: the package a command-mode download takes, and the
// package an upload leaves standing.
#include "tessaro/mainwindow/Unattended.h"

#include "platform/nocase.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/settings/PackageChoice.h"
#include "writer/protocol/WriterModels.h"

#include <utility>

namespace mainui {

std::optional<std::size_t> UnattendedPackage(const std::vector<std::string>& packages,
                                             const std::string& fileNamed) {
    if (fileNamed.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < packages.size(); ++i) {
        if (platform::EqualNoCase(packages[i], fileNamed)) {
            return i;
        }
    }
    return std::nullopt;
}

UnattendedBoxes::UnattendedBoxes(std::function<void(const std::string& text)> say)
    : m_previous(
          platform::SetMessageBoxHandler([say](HWND, const std::string& text, const std::string&, UINT type) {
              say(text);
              return platform::DefaultMessageBoxResult(type);
          })),
      m_previousSave(tessaro::SetSaveFileDialogHandler(
          [say](const tessaro::SaveFileRequest&) -> std::optional<std::string> {
              say(theApp.LoadLocalString(kNoSaveNameUnattended));
              return std::nullopt;
          })) {}

UnattendedBoxes::~UnattendedBoxes() {
    tessaro::SetSaveFileDialogHandler(std::move(m_previousSave));
    platform::SetMessageBoxHandler(std::move(m_previous));
}

} // namespace mainui

namespace {

// The IC's package names by their position in the list a download uses.
std::vector<std::string> PackageNames(const CBodyInfo& db, const _stBODYINFO& ic, const _stPACKLIST& list) {
    std::vector<std::string> names;
    for (DWORD i = 0; list.pdwPackList != nullptr && i < list.dwCount; ++i) {
        names.push_back(db.GetPackNameFromPackIdx(list.pdwPackList[i], ic.bEnableLDO));
    }
    return names;
}

} // namespace

CMainUI::StepResult CMainUI::TakeUnattendedPackage(_stBODYINFO& ic) {
    _stPACKLIST& list = *PackListOf(ic);
    const std::vector<std::string> names = PackageNames(*m_pBodyInfo, ic, list);
    const std::optional<std::size_t> taken = mainui::UnattendedPackage(names, m_strDefaultPackage);
    if (!taken) {
        return StepStop{.text = m_strDefaultPackage.empty() ? mainui::kNoPackageChosen
                                                            : mainui::kFilePackageUnknown};
    }
    // As the console's own package parameter does: the list's choice, and the name that
    // a system-in-package slave chip is given.
    list.dwDefault = static_cast<DWORD>(*taken);
    CSelectPackDlg::s_strPackage = names[*taken];
    return std::nullopt;
}

void CMainUI::KeepUploadedPackage() {
    _stBODYINFO* ic = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (ic == nullptr || m_pBodyInfo == nullptr || !writer::ModelOf(m_pInfo->dwWriterType).takesPackageArea) {
        return;
    }
    // The upload found the writer's package in the IC's list: the data is that
    // package's, and a download of it takes the package again without asking.
    const _stPACKLIST& list = *PackListOf(*ic);
    const std::vector<std::string> names = PackageNames(*m_pBodyInfo, *ic, list);
    if (list.dwDefault < names.size()) {
        CSelectPackDlg::s_strPackage = names[list.dwDefault];
        m_bDlPromptToSelectPack = 0;
    }
}
