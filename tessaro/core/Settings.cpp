// Settings that outlive a run (registry), the recent-file list and its menu,
// temporary files and the choice of a programming file.
#include "tessaro/core/App.h"
#include "tessaro/core/FileIo.h"

#include "platform/paths.h"
#include "platform/registry.h"
#include "tessaro/resources/StringTable.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <system_error>

#include <sys/stat.h>

namespace {

// The application's profile: values live below "<application key>\Tessaro".
constexpr std::string_view kParameterKey = "Tessaro\\Parameter";
constexpr std::string_view kLangKey = "Tessaro\\Lang";
constexpr std::string_view kRecentFilesKey = "Tessaro\\Recent File List";
constexpr std::size_t kMaxRecentFiles = 4;

// A counter as the registry stores it: a decimal text; anything else reads as 0.
INT ParseCount(const std::string& text) {
    INT value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string RecentFileValueName(std::size_t number) {
    return "File" + std::to_string(number);
}

} // namespace

void CTessaroApp::LoadRegistryParam() {
    const auto read = [](std::string_view key, std::string_view name) {
        return platform::registry::GetString(key, name).value_or(std::string{});
    };

    if (const std::string ok = read(kParameterKey, "OKCount"); !ok.empty()) {
        m_stPC.nOK = ParseCount(ok);
    }
    if (const std::string fail = read(kParameterKey, "FailCount"); !fail.empty()) {
        m_stPC.nFail = ParseCount(fail);
    }
    m_stPC.nTotal = m_stPC.nOK + m_stPC.nFail;
    m_strRecentIC = read(kParameterKey, "RecentIC");
    m_byPrevFileType = static_cast<BYTE>(ParseCount(read(kParameterKey, "PreviousFileType")));
    m_sCurLang = read(kLangKey, "language");

    m_aryMRUList.clear();
    for (std::size_t i = 1; i <= kMaxRecentFiles; ++i) {
        if (std::string path = read(kRecentFilesKey, RecentFileValueName(i)); !path.empty()) {
            m_aryMRUList.push_back(std::move(path));
        }
    }
    m_strLastMcuName.clear();
    m_bRegistryLoaded = true;
}

void CTessaroApp::SaveRegistryParam() {
    // One change of the key's file for all of them: the end of every console step
    // saves them, and each rewrite is flushed to disk.
    platform::registry::Batch batch;
    batch.SetString(kParameterKey, "OKCount", std::to_string(m_stPC.nOK))
        .SetString(kParameterKey, "FailCount", std::to_string(m_stPC.nFail))
        .SetString(kParameterKey, "RecentIC", m_strRecentIC)
        .SetString(kParameterKey, "PreviousFileType", std::to_string(m_byPrevFileType))
        .SetString(kLangKey, "language", m_sCurLang);

    std::size_t written = 0;
    for (const std::string& path : m_aryMRUList) {
        if (!path.empty() && written < kMaxRecentFiles) {
            batch.SetString(kRecentFilesKey, RecentFileValueName(++written), path);
        }
    }
    // Entries removed in this run must not come back at the next start.
    for (std::size_t i = written + 1; i <= kMaxRecentFiles; ++i) {
        batch.DeleteValue(kRecentFilesKey, RecentFileValueName(i));
    }
    batch.Commit();
}

void CTessaroApp::AddRecentFile(const std::string& path) {
    if (path.empty()) {
        return;
    }
    std::erase_if(m_aryMRUList, [&](const std::string& entry) { return tessaro::EqualNoCase(entry, path); });
    if (m_aryMRUList.size() >= kMaxRecentFiles) {
        m_aryMRUList.resize(kMaxRecentFiles - 1);
    }
    m_aryMRUList.insert(m_aryMRUList.begin(), path);
    UpdateRecentFileList();
}

void CTessaroApp::RemoveRecentFile(DWORD index) {
    if (index >= m_aryMRUList.size()) {
        return;
    }
    m_aryMRUList.erase(m_aryMRUList.begin() + index);
    UpdateRecentFileList();
}

std::string CTessaroApp::GetRecentFile(DWORD index) const {
    return index < m_aryMRUList.size() ? m_aryMRUList[index] : std::string{};
}

void CTessaroApp::UpdateRecentFileList() {
    if (m_pwndControl == nullptr) {
        return;
    }
    tessaro::CMenuModel* menu = m_pwndControl->GetMenu();
    tessaro::CMenuModel* file = menu != nullptr ? menu->GetSubMenu(0) : nullptr;
    if (file == nullptr) {
        return;
    }
    // The recent files follow the fixed File items; one item fewer when the New
    // popup was removed.
    const int start = (m_bHasRFID || m_bHasPTimer) ? 12 : 11;
    const int count = static_cast<int>(std::min(m_aryMRUList.size(), kMaxRecentFiles));
    const int items = file->GetMenuItemCount();
    const int present = items - start - 2;

    if (present < 0 && count > 0) {
        file->InsertSeparator(items - 2);
    } else if (present >= 0 && count == 0) {
        file->DeleteAt(items - 2);
    }
    for (int i = 1; i <= static_cast<int>(kMaxRecentFiles); ++i) {
        const UINT command = ID_FILE_MRU_FIRST - 1 + static_cast<UINT>(i);
        if (count >= i) {
            const std::string text =
                "&" + std::to_string(i) + " " + m_aryMRUList[static_cast<std::size_t>(i - 1)];
            if (present < i) {
                file->InsertCommand(start + i - 1, command, text);
            } else {
                file->ModifyCommandText(command, text);
            }
        } else if (present >= i) {
            file->DeleteCommand(command);
        }
    }
    // A menu that still showed the old list would run an entry's command on the file
    // that now holds its place.
    std::vector<RecentFilesWatch> watches;
    {
        std::lock_guard lock(m_recentWatchesMutex);
        std::erase_if(m_recentWatches, [&](const std::weak_ptr<const std::function<void()>>& weak) {
            if (RecentFilesWatch watch = weak.lock()) {
                watches.push_back(std::move(watch));
                return false;
            }
            return true;
        });
    }
    for (const RecentFilesWatch& watch : watches) {
        (*watch)();
    }
}

RecentFilesWatch CTessaroApp::WatchRecentFiles(std::function<void()> changed) {
    auto watch = std::make_shared<const std::function<void()>>(std::move(changed));
    std::lock_guard lock(m_recentWatchesMutex);
    m_recentWatches.push_back(watch);
    return watch;
}

void CTessaroApp::UpdateMenuFileNew() {
    if (m_pwndControl == nullptr) {
        return;
    }
    tessaro::CMenuModel* menu = m_pwndControl->GetMenu();
    tessaro::CMenuModel* file = menu != nullptr ? menu->GetSubMenu(0) : nullptr;
    tessaro::CMenuModel* fileNew = file != nullptr ? file->GetSubMenu(0) : nullptr;
    if (fileNew == nullptr) {
        return;
    }
    if (!m_bHasRFID) {
        fileNew->DeleteCommand(ID_FILE_NEW_RFID);
    }
    if (!m_bHasPTimer) {
        fileNew->DeleteCommand(ID_FILE_NEW_PTIMER);
    }
    if (!m_bHasRFID && !m_bHasPTimer) {
        file->DeleteAt(0);
    }
}

int CTessaroApp::GetLangIndex(const std::string& name) const {
    for (std::size_t i = 0; i < m_aryLang.size(); ++i) {
        if (tessaro::EqualNoCase(m_aryLang[i], name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string CTessaroApp::GetTempFilePath(const std::string& name) const {
    // Every temporary file lives in this process's private folder (mode 0700), so
    // a GUI and a console run never share one and nobody else can plant a link; a
    // unique name is the ".ini" file itself, created exclusively. A name, never a
    // path: nothing may land outside that folder.
    if (name.find('\\') != std::string::npos || name == "." || name == "..") {
        return {};
    }
    return platform::GetTempIniPath(name).string();
}

void CTessaroApp::RemoveTempFile(const std::string& path) const {
    if (!path.empty()) {
        platform::RemoveTempFile(path);
    }
}

std::string CTessaroApp::BuildOpenFileFilter(std::string_view windowFilter) const {
    struct Row {
        int type;
        std::string_view filter;
    };
    std::vector<Row> rows{
        {10, "OTP/MTP Files(*.otp;*.mtp)|*.otp;*.mtp|"},
        {2, "BTP Files(*.btp)|*.btp|"},
        {7, "PND Files(*.pnd)|*.pnd|"},
        {5, "V61 Files(*.v61)|*.v61|"},
    };
    if (m_bHasVoice) {
        rows.push_back({3, "VOC Files(*.voc)|*.voc|"});
        rows.push_back({4, "DAT Files(*.dat)|*.dat|"});
    }
    const int previous = (m_byPrevFileType == 0 || m_byPrevFileType == 1) ? 10 : m_byPrevFileType;
    std::stable_partition(rows.begin(), rows.end(), [&](const Row& row) { return row.type == previous; });
    std::string filter(windowFilter);
    for (const Row& row : rows) {
        filter += row.filter;
    }
    if (!windowFilter.empty()) {
        filter += "All Files (*.*)|*.*|";
    }
    filter += "|";
    return filter;
}

std::string CTessaroApp::OpenFileStartFolder() const {
    // The user goes on where the current or the last file lives, as the system's own
    // chooser remembers the last folder.
    for (const std::string& file : {m_strFileName, GetRecentFile(0)}) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        if (!file.empty() && !folder.empty() && std::filesystem::is_directory(folder, ec)) {
            return folder.string();
        }
    }
    return {};
}

int CTessaroApp::UserOpenFileDlg(std::string& path, int /*fileType*/, std::string_view windowFilter) {
    tessaro::OpenFileRequest request;
    request.owner = m_pwndControl != nullptr ? m_pwndControl->GetSafeHwnd() : nullptr;
    request.title = "Open File";
    request.filter = BuildOpenFileFilter(windowFilter);
    request.folder = OpenFileStartFolder();
    request.hideReadOnly = true;
    const std::optional<std::string> chosen = tessaro::ShowOpenFileDialog(request);
    if (!chosen) {
        return 0;
    }
    path = *chosen;
    if (!TestFileIsExist(path, 1)) {
        return 0;
    }
    m_byPrevFileType = static_cast<BYTE>(fileio::FileTypeFromName(path));
    return 1;
}

int CTessaroApp::TestFileIsExist(const std::string& path, int bShowMsg) {
    int error = ENOENT;
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            return 1;
        }
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (!path.empty()) {
        error = errno;
    }
    if (bShowMsg) {
        ReportUnreadableFile(path, error, nullptr, "Error");
    }
    return 0;
}

void CTessaroApp::ReportUnreadableFile(const std::string& path, int error, HWND parent,
                                       const std::string& caption) {
    const fileio::FileFaultText fault = fileio::DescribeFileFault(path, error);
    ShowMsgByID(fault.id, LoadLocalString(caption), 1, fault.suffix, 1, parent);
}
