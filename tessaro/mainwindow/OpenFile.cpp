// Opening a programming file into the main window: the File menu's Open and
// recent files, the reload when the open file changes on disk, the IC of a raw
// .V61 image, and OpenMainFile, the common entry of every caller. Every failure
// empties the window: no file stays half loaded.
#include "tessaro/mainwindow/OpenFile.h"

#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/DialogWait.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/core/MemRecord.h"
#include "tessaro/mainwindow/DeviceData.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/mainwindow/MainRules.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/MainView.h"
#include "tessaro/resources/StringTable.h"
#include "tessaro/settings/PackageChoice.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

using namespace fileio;

namespace openfile {

std::optional<std::filesystem::path> CompanionMemFile(const std::filesystem::path& codeFile) {
    const std::string name = ReplaceExtension(codeFile.filename().string(), ".MEM");
    std::filesystem::path folder = codeFile.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    return platform::FindFileNoCase(folder, name);
}

std::string VoiceWarningText(const std::string& format, DWORD length) {
    const double mbits = static_cast<double>(length) / 131072.0;
    const int need = std::snprintf(nullptr, 0, format.c_str(), mbits, static_cast<int>(length));
    if (need <= 0) {
        return format;
    }
    std::string text(static_cast<std::size_t>(need), '\0');
    std::snprintf(text.data(), text.size() + 1, format.c_str(), mbits, static_cast<int>(length));
    return text;
}

} // namespace openfile

namespace {

using namespace openfile;

// A whole file, or nothing when it cannot be read; `error` then says why.
std::optional<std::vector<BYTE>> ReadWholeFile(const std::string& path, int& error) {
    errno = 0;
    std::optional<std::vector<BYTE>> bytes = platform::ReadRegularFile(path.c_str());
    error = bytes ? 0 : errno;
    return bytes;
}

// The modification time of an existing file.
std::optional<std::filesystem::file_time_type> ModifiedAt(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    const auto t = std::filesystem::last_write_time(path, ec);
    if (ec) {
        return std::nullopt;
    }
    return t;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

// ---- the common entry ---------------------------------------------------------------------

int CMainUI::OpenMainFile(const std::string& pathIn, const std::string& icName, int bCheckExist,
                          DWORD removeFlags, int bKeep) {
    const std::string path = pathIn; // the caller's text may be the file name this replaces
    if (bCheckExist && !m_pApp->TestFileIsExist(path, 1)) {
        // A person at the window sees the file it keeps; a script, the console or a host
        // goes on with its next command, which must not download or program the file
        // loaded before in place of the one it named.
        if (CallerType() != CALLER_TYPE_UI) {
            InitToEmptyUI();
        }
        return 0;
    }
    if (m_pInfo == nullptr || m_pBodyInfo == nullptr) {
        return 0;
    }
    // Program and Verify usable on the file the writer holds: the open greys them, and
    // the window's list says why, as wherever else they grey.
    const bool chipOpsReady =
        CallerType() == CALLER_TYPE_UI && !mainui::ChipOpRefusal(Snapshot(), mainui::ChipOp::Verify);
    // The file's time before any of it is read: a change made while it is read is
    // one this window has not seen.
    const std::optional<std::filesystem::file_time_type> readAt = ModifiedAt(path);
    const int code = ResetWindowForOpen(path, bKeep);
    const DWORD caller = CallerType();
    const bool commandCaller = caller == CALLER_TYPE_DOS_CMD || caller == CALLER_TYPE_WIN_APP;
    // Every failure ends here: its report, then the empty window.
    const auto failed = [&](OpenRead how) {
        if (how != OpenRead::Shown) {
            if (m_byOldFmtFlag == 1) {
                m_pApp->ShowMsgByID(IDS_PID_MISMATCH, "Error", 1, "", 1, m_hWnd);
            } else if (how == OpenRead::Invalid) {
                m_pApp->ShowMsgByID(IDS_INVALID_FILE, "Error", 1, "", 1, m_hWnd);
            }
        }
        InitToEmptyUI();
        return 0;
    };

    OpenRead read = OpenRead::Invalid;
    switch (code) {
    case FILE_TYPE_OTP:
    case FILE_TYPE_PND:
    case FILE_TYPE_MTP:
    case FILE_TYPE_BTP:
        read = ReadOpenedRecords(path, code);
        break;
    case FILE_TYPE_VOC:
    case FILE_TYPE_DAT:
        read = ReadOpenedVoice(path, commandCaller);
        break;
    case FILE_TYPE_V61:
        read = ReadOpenedV61(path, icName, commandCaller);
        break;
    default:
        // A name of no known kind that cannot even be opened is refused for that: a
        // missing file is missing before it is of the wrong kind.
        if (!platform::OpensForReading(path.c_str())) {
            m_pApp->ReportUnreadableFile(path, errno, m_hWnd, LoadLocalString("Error"));
            read = OpenRead::Unreadable;
        }
        break;
    }
    if (read != OpenRead::Done) {
        return failed(read);
    }
    // A raw .V61 image from a command takes its IC from the IC box later.
    const bool v61Later = code == FILE_TYPE_V61 && commandCaller;
    if (const OpenRead images = FinishOpenedImages(path, removeFlags, bKeep, v61Later);
        images != OpenRead::Done) {
        return failed(images);
    }

    // The file's time as read, whoever opened it: activating the window asks to
    // reload only a file that another program changed since.
    const auto opened = [&] {
        if (!bKeep) {
            WatchFile(path, readAt.value_or(std::filesystem::file_time_type{}));
        }
        return 1;
    };
    if (v61Later) {
        if (OnCloseupCBFileType()) {
            m_pApp->AddRecentFile(m_pApp->m_strFileName);
            return opened();
        }
        return failed(OpenRead::Shown);
    }
    SettleOpenedIc(*m_pInfo->pBody);
    UpdateUI(1, 1, 1, 1, 1, 1, 1, 1, m_pApp->m_strFileName);
    m_strMonitorFile = m_pApp->m_strFileName;
    m_bVoiceHexAdd = 0;
    if (chipOpsReady) {
        SayWhyChipOpsWait();
    }
    return opened();
}

// ---- the open's steps, in the order it runs them --------------------------------------------------

// The previous file is forgotten (the shared record too, unless it is kept) and
// the new file's type and package name are read from its name.
int CMainUI::ResetWindowForOpen(const std::string& path, int bKeep) {
    MyKillTimer();
    if (!bKeep) {
        ClearGlobalInfo();
    }
    MySetTimer();

    m_pApp->m_dwSWState = 0;
    m_bHasFileOpened = 0;
    m_bV61File = 0;
    m_bSel3V = 0;
    m_byOldFmtFlag = 0;
    m_stIdentifyCode.pbyBuf.clear();
    m_stIdentifyCode.byLen = 0;
    m_stIdentifyCode.bEnable = 0;
    m_stIdentifyCode.nType = 0;

    ParseFileName(path);
    const int code = GetFileTypeFromName(path);
    RemoveSPC();
    return code;
}

// A record file; a code file's data area may come from its ".MEM" companion.
CMainUI::OpenRead CMainUI::ReadOpenedRecords(const std::string& path, int code) {
    const bool withCompanion = code == FILE_TYPE_OTP || code == FILE_TYPE_PND;
    if (withCompanion) {
        m_bTamberlinFile = 0;
    }
    const std::string errorCaption = LoadLocalString("Error");
    _stBODYINFO* body = m_pInfo->pBody;
    int openError = 0;
    const DWORD result = ReadRecFile(path, body, m_oMemBuffer, 1, &openError);
    if (result == READ_BAD_CHECKSUM || result == READ_BAD_ADDRESS || result == READ_BAD_RECORD) {
        m_pApp->ShowMsgByString(kInvalidFormat, m_hWnd, errorCaption, 1, "", 1, 0);
        return OpenRead::Shown;
    }
    if (result == READ_CANNOT_OPEN) {
        m_pApp->ReportUnreadableFile(path, openError, m_hWnd,
                                     withCompanion ? std::string("Open file Error") : errorCaption);
        return OpenRead::Unreadable;
    }
    if (m_pApp->m_bSecurityMode) {
        const _stBODYINFO* ic = m_pInfo->pBody;
        if (CFWManage::GetSecurityFW(ic != nullptr ? ic->dwCustomizedFWVersion : 0) == 0) {
            m_pApp->ShowMsgByID(IDS_SECURITY_NO_IC, "Error", 1, "", 1, m_hWnd);
            return OpenRead::Shown;
        }
    }
    if (result != READ_OK) {
        return OpenRead::Invalid;
    }
    const _stBODYINFO* ic = m_pInfo->pBody;
    if (withCompanion && ic != nullptr && ic->nSizeOfData != 0 && !m_oMemBuffer.m_bHasEEData) {
        // The data area of a code file lives beside it; a missing companion is no
        // error, but one that is there and cannot be read is: the open would go on
        // with blank data in place of the user's.
        if (const auto mem = CompanionMemFile(path)) {
            int error = 0;
            const auto bytes = ReadWholeFile(mem->string(), error);
            if (!bytes) {
                m_pApp->ReportUnreadableFile(mem->string(), error, m_hWnd, errorCaption);
                return OpenRead::Shown;
            }
            const std::size_t n =
                std::min<std::size_t>({bytes->size(), ic->nSizeOfData, m_oMemBuffer.m_pMemData.size()});
            std::copy_n(bytes->begin(), n, m_oMemBuffer.m_pMemData.begin());
        }
    }
    if (ic != nullptr) {
        ModifyForQZ27W5(m_oMemBuffer.m_pMemCode, ic->nSizeOfCode);
    }
    return OpenRead::Done;
}

// A raw voice file for the voice IC, with the reminder of the IC's ROM size.
CMainUI::OpenRead CMainUI::ReadOpenedVoice(const std::string& path, bool commandCaller) {
    const auto show = [this](const std::string& text) {
        m_pApp->ShowMsgByString(text, m_hWnd, "Error", 1, "", 1, 0);
    };
    auto* voice =
        static_cast<_stBODYINFO*>(m_pBodyInfo->GetBodyInfoFromIDEx(kVoicePID, kVoiceOID, 0, 0, nullptr));
    if (voice == nullptr) {
        show(kNewerDriver);
        return OpenRead::Shown;
    }
    SetCurrentIc(voice, &m_stISP);
    m_strMCUAlias = kVoiceAlias;
    if (voice->nSizeOfVoice == 0) {
        return OpenRead::Invalid;
    }
    int error = 0;
    const auto bytes = ReadWholeFile(path, error);
    if (!bytes) {
        m_pApp->ReportUnreadableFile(path, error, m_hWnd, "Error");
        return OpenRead::Shown;
    }
    // The last two bytes are the checksum written on saving; a file without
    // them has no voice data at all.
    if (bytes->size() < kVoiceChecksumBytes || bytes->size() - kVoiceChecksumBytes > voice->nSizeOfVoice) {
        show(kVoiceTooLong);
        return OpenRead::Invalid;
    }
    const DWORD length = static_cast<DWORD>(bytes->size() - kVoiceChecksumBytes);
    m_oMemBuffer.AllocCode(0, 0);
    m_oMemBuffer.AllocOption(0, 0);
    m_oMemBuffer.AllocData(0, 0);
    m_oMemBuffer.AllocVoice(length, 0xFF);
    std::copy_n(bytes->begin(), length, m_oMemBuffer.m_pMemVoice.begin());
    m_pbyTmpBufOfDat = m_oMemBuffer.m_pMemVoice;
    const std::string warning = VoiceWarningText(m_pApp->LoadLocalFormat(kVoiceWarning), length);
    if (!commandCaller && !m_pApp->GetCommandModeWnd()) {
        m_pApp->MsgBox(m_hWnd, warning.c_str(), LoadLocalString("Warning").c_str(), MB_OK | MB_ICONWARNING);
    } else {
        m_pApp->ShowMsgByString(warning, m_hWnd, "Warning", 0, "", 1, 0);
    }
    return OpenRead::Done;
}

// A raw .V61 image as the code of the named IC, or of the first voice OTP the
// database holds; a command's open leaves the IC to the IC box.
CMainUI::OpenRead CMainUI::ReadOpenedV61(const std::string& path, const std::string& icName,
                                         bool commandCaller) {
    m_bV61File = 1;
    int error = 0;
    const auto bytes = ReadWholeFile(path, error);
    if (!bytes) {
        m_pApp->ReportUnreadableFile(path, error, m_hWnd, "Error");
        return OpenRead::Shown;
    }
    const DWORD length = static_cast<DWORD>(bytes->size());
    m_oMemBuffer.AllocCode(length, 0);
    std::copy(bytes->begin(), bytes->end(), m_oMemBuffer.m_pMemCode.begin());
    m_pbyTmpBufOfDat = *bytes;
    if (commandCaller) {
        return OpenRead::Done;
    }
    std::string chosen = icName;
    if (chosen.empty()) {
        for (const auto& entry : *m_pBodyInfo->GetBodyIDMap()) {
            if (std::strstr(entry.base->szBody, kV61IC) != nullptr) {
                chosen = entry.base->szBody;
                break;
            }
        }
    }
    _stBODYINFO* ic = chosen.empty()
                          ? nullptr
                          : static_cast<_stBODYINFO*>(m_pBodyInfo->GetBodyInfoFromNameEx(chosen, 0, 0));
    if (ic == nullptr) {
        return OpenRead::Invalid;
    }
    SetCurrentIc(ic, &m_stISP);
    if (!RawImageFits(*ic, bytes->size())) {
        return OpenRead::Invalid;
    }
    m_bSlaveIC = (ic->nOID & 0xC000) == 0xC000 ? 1 : 0;
    SetDlgItemText(mainui::IDC_IC_COMBO, ic->szBody);
    if (auto* view = dynamic_cast<mainui::CMainView*>(m_pView)) {
        const std::vector<std::string> entries{ic->szBody};
        OnUiThread([&] { view->SetIcList(entries, 0); });
    }
    PadCodeToIC();
    return OpenRead::Done;
}

// After the read: the security mode's ROM width, the device data and the areas
// the caller drops, the record's view of the images, the file name, the ignore
// areas, and the bootloader room of a flash-type-7 IC, which must be empty.
CMainUI::OpenRead CMainUI::FinishOpenedImages(const std::string& path, DWORD removeFlags, int bKeep,
                                              bool v61Later) {
    if (m_pApp->m_bSecurityMode && m_pInfo->pBody != nullptr && m_pInfo->pBody->byPROMWidth <= 13) {
        m_pApp->ShowMsgByString(kNoSecurityMode, m_hWnd, LoadLocalString("Error"), 1, "", 1, 0);
        return OpenRead::Shown;
    }
    if (!v61Later) {
        const _stBODYINFO* ic = m_pInfo->pBody;
        m_nSlaveErr = -1;
        if (ic == nullptr || !DescribeIcWithKeptSwitches(ic->szBody, removeFlags, "")) {
            if (m_nSlaveErr == -1) {
                m_pApp->ShowMsgByID(IDS_LOAD_DRIVER_FAILED, "Error", 1, "", 1, m_hWnd);
            }
            return OpenRead::Shown;
        }
        RemoveRom(removeFlags);
    }
    RefreshFileBufViews();
    if (!bKeep) {
        m_pApp->m_strFileName = path;
    }
    GetIgnoreArray();
    if (CheckFlashType7() == 2) {
        const DWORD bl = std::min<DWORD>(m_stISP.wBLSize, static_cast<DWORD>(m_oMemBuffer.m_pMemCode.size()));
        const auto& codeImage = m_oMemBuffer.m_pMemCode;
        if (!std::all_of(codeImage.end() - bl, codeImage.end(), [](BYTE b) { return b == 0; })) {
            return OpenRead::Invalid;
        }
    }
    return OpenRead::Done;
}

// The opened file's IC: the recent list, the package chosen before for this same
// IC, the oscillator switch and an ISP IC's bootloader file (its engineering
// switches came back with its device data).
void CMainUI::SettleOpenedIc(_stBODYINFO& ic) {
    m_pApp->AddRecentFile(m_pApp->m_strFileName);
    m_pApp->m_dwSWState = 0;
    m_bHasFileOpened = 1;

    const bool sel3V = Selectable3V(ic);
    if ((sel3V || CSelectPackDlg::m_bPackage3V == 0) && CSelectPackDlg::s_bSelPack &&
        m_strLastMCUName == ic.szBody) {
        m_bDlPromptToSelectPack = 0;
        ic.stPackList.dwDefault = static_cast<DWORD>(CSelectPackDlg::s_PackIndex);
        m_bSel3V = CSelectPackDlg::m_bPackage3V;
    } else {
        CSelectPackDlg::s_bSelPack = 0;
        m_strLastMCUName = ic.szBody;
        m_bDlPromptToSelectPack = 1;
    }
    if (m_nCurTrimVDD != m_nTrimVDD) {
        m_bDlPromptToSelectPack = 1;
    }
    m_pApp->m_stHideParam.m_nNoSelPackage = 0;
    ReadTrimIcSwitch();
    if (m_stISP.bISP && m_stISP.wBLSize != 0) {
        GetBCLInfo(m_stBtp.wVersion);
        LoadBLFile();
    }
}

void CMainUI::PadCodeToIC() {
    const _stBODYINFO* ic = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (ic == nullptr) {
        return;
    }
    // The ROM commands, the checksums and the ROM build read the whole code area.
    const DWORD full = 2 * ic->nSizeOfCode;
    if (m_oMemBuffer.m_pMemCode.size() < full) {
        m_oMemBuffer.m_pMemCode.resize(full, 0);
    }
    m_oMemBuffer.m_nLenCode = static_cast<DWORD>(m_oMemBuffer.m_pMemCode.size());
    RefreshFileBufViews();
}

// ---- the File menu ----------------------------------------------------------------------

void CMainUI::OnOpenFile() {
    m_nMultiUIOp = 1;
    if (OpenFile(0) && m_pApp->m_bSecurityMode) {
        OnBtnSmart();
    }
    if (m_pInfo != nullptr && m_pInfo->pBody != nullptr) {
        ShowSpecialICWarn(m_pInfo->pBody->szBody);
    }
}

int CMainUI::OpenFile(int type) {
    std::string path;
    if (!m_pApp->UserOpenFileDlg(path, type)) {
        return 0;
    }
    // Until the file is open the window still waits on the chooser's answer.
    const tessaro::ScopedDialogAnswer answering(m_pApp->LoadLocalString("Open File"));
    if (!TestFileModify(path, true, true)) {
        return 0;
    }
    m_UploadBLFile = 0;
    const int opened = OpenMainFile(path, "", 0, 0, 0);
    NoteOpenedFile(path, opened, m_pApp->m_strFileName);
    return opened;
}

// The open itself watches the file from the time it was read, and a failed open
// watches none.
void CMainUI::NoteOpenedFile(const std::string& path, int /*opened*/, const std::string& shown) {
    if (ModifiedAt(path)) {
        m_strMonitorFile = shown;
    }
}

void CMainUI::OnFileMRU(UINT command) {
    if (command >= mainui::ID_FILE_MRU_FILE1 && command <= mainui::ID_FILE_MRU_FILE4) {
        OpenMRUFile(static_cast<int>(command - mainui::ID_FILE_MRU_FILE1));
    }
}

void CMainUI::OpenMRUFile(int index) {
    const std::string entry = m_pApp->GetRecentFile(static_cast<DWORD>(index));
    if (!TestFileModify(entry, true, true)) {
        return;
    }
    m_UploadBLFile = 0;
    int opened = 0;
    if (!entry.empty()) {
        m_nMultiUIOp = 1;
        m_pEncryAPF.reset();
        opened = OpenMainFile(entry, "", 1, 0, 0);
        if (opened) {
            if (m_pApp->m_bSecurityMode) {
                OnBtnSmart();
            }
            ShowSpecialICWarn(m_pInfo->pBody->szBody);
        } else {
            m_pApp->RemoveRecentFile(static_cast<DWORD>(index));
        }
    }
    NoteOpenedFile(entry, opened, entry);
}

void CMainUI::WatchFile(const std::string& path, std::filesystem::file_time_type readAt) {
    const std::lock_guard hold(m_watchLock);
    m_strWatchedFile = path;
    m_tLastModify = readAt;
}

void CMainUI::KeepOwnSaveOfWatchedFile(const std::string& saved) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(saved, ec);
    if (ec) {
        return;
    }
    const std::lock_guard hold(m_watchLock);
    // Whatever name the save was given (a console's Save names the file in full),
    // the file written is the one watched.
    if (!m_strWatchedFile.empty() && std::filesystem::equivalent(saved, m_strWatchedFile, ec)) {
        m_tLastModify = written;
    }
}

LRESULT CMainUI::OnFileReload(WPARAM, LPARAM) {
    // An operation's or a console command's worker may be saving the file it watches,
    // opening another or letting go of it: a time read between its save and its watch
    // is the window's own change. The next activation after it asks, when another
    // program changed the file.
    if (m_bInActivate || Busy() || m_bOpAlive.load()) {
        return 0;
    }
    m_bInActivate = 1;
    std::string file;
    std::filesystem::file_time_type known;
    {
        const std::lock_guard hold(m_watchLock);
        file = m_strWatchedFile;
        known = m_tLastModify;
    }
    // Only a file named by its full path is one the user opened or saved: a bare
    // name would find whatever lies in the working folder.
    const auto t = std::filesystem::path(file).is_absolute() ? ModifiedAt(file) : std::nullopt;
    // Taken only when the watch is still the one read: a file watched meanwhile is the
    // newer truth, not this one.
    const bool changed = t && *t != known && [&] {
        const std::lock_guard hold(m_watchLock);
        if (m_strWatchedFile != file || m_tLastModify != known) {
            return false;
        }
        m_tLastModify = *t;
        return true;
    }();
    if (changed) {
        const std::string question = tessaro::KeyToLineFeeds(
            LoadLocalString(std::string(tessaro::LoadStringResource(IDS_RELOAD_FILE))));
        const std::string text = file + "\r\n\r\n" + question;
        if (m_pApp->MsgBox(m_hWnd, text.c_str(), "Reload", MB_YESNO | MB_ICONINFORMATION) == IDYES) {
            // Until the file is read again and sent, the window still waits on the question.
            const tessaro::ScopedDialogAnswer answering(m_pApp->LoadLocalString("Reload"));
            const int sel3V = m_bSel3V;
            OpenMainFile(file, "", 0, 0, 0);
            m_bSel3V = sel3V;
            if (m_pApp->m_bIsConnect) {
                OnMenuDownload();
            }
        }
    }
    m_bInActivate = 0;
    return 0;
}

// The other window takes the user interface, and coming back clears the loaded
// file: a changed file is offered for saving first, as Exit offers it.
void CMainUI::OnFileNewRfid() {
    if (!TestFileModify("", false, true)) {
        return;
    }
    m_nMultiUIOp = 4;
    ToOtherUI(6);
}

void CMainUI::OnFileNew38T6() {
    if (!TestFileModify("", false, true)) {
        return;
    }
    m_nMultiUIOp = 5;
    ToOtherUI(7);
}

// ---- the IC chosen in the IC box ------------------------------------------------------------

int CMainUI::OnCloseupCBFileType() {
    if (m_pInfo == nullptr || m_pBodyInfo == nullptr) {
        return 0;
    }
    const DWORD caller = CallerType();
    const bool commandCaller = caller == CALLER_TYPE_DOS_CMD || caller == CALLER_TYPE_WIN_APP;
    std::string name;
    if (!commandCaller) {
        name = GetDlgItemText(mainui::IDC_IC_COMBO);
        if (m_pInfo->pBody != nullptr && name == m_pInfo->pBody->szBody) {
            return 1;
        }
    } else {
        name = m_strFileTypeForCmd;
    }
    name = Upper(name);
    if (name == Upper(kVoiceAlias)) {
        return 1;
    }
    auto* ic = static_cast<_stBODYINFO*>(m_pBodyInfo->GetBodyInfoFromNameEx(name, 0, 0));
    if (ic == nullptr) {
        m_pApp->ShowMsgByID(IDS_INVALID_IC, "Error", 1, "", 1, m_hWnd);
        return 0;
    }
    // A programming file keeps its own areas: the box offers only the ICs that may stand
    // in for its IC, which have the same sizes. A raw image is laid out anew for the IC.
    const bool rawImage = commandCaller || m_bV61File != 0;
    if (rawImage && !RawImageFits(*ic, m_pbyTmpBufOfDat.size())) {
        InitToEmptyUI();
        return 0;
    }
    SetCurrentIc(ic, &m_stISP);
    m_bSlaveIC = (ic->nOID & 0xC000) == 0xC000 ? 1 : 0;
    m_nSlaveErr = -1;
    if (!DescribeIcWithKeptSwitches(ic->szBody, 0, "")) {
        if (m_nSlaveErr == -1) {
            m_pApp->ShowMsgByID(IDS_LOAD_DRIVER_FAILED, "Error", 1, "", 1, m_hWnd);
        }
        InitToEmptyUI();
        return 0;
    }

    // The data area of a raw image takes its first bytes, bounded by both; a
    // programming file's stays as it is.
    if (rawImage && ic->nSizeOfData != 0) {
        m_oMemBuffer.AllocData(ic->nSizeOfData, 0xFF);
        const std::size_t n = std::min<std::size_t>(m_pbyTmpBufOfDat.size(), ic->nSizeOfData);
        std::copy_n(m_pbyTmpBufOfDat.begin(), n, m_oMemBuffer.m_pMemData.begin());
    } else if (rawImage) {
        m_oMemBuffer.AllocData(0, 0);
    }
    CHeadRecord::ModifyChipInChipInfo(
        m_oMemBuffer.m_pbyChipInfoBuf.data(),
        static_cast<DWORD>(
            std::min<std::size_t>(m_oMemBuffer.m_pbyChipInfoBuf.size(), m_oMemBuffer.m_dwChipInfoLen)),
        static_cast<WORD>(ic->nPID), static_cast<WORD>(ic->nOID));
    m_bHasFileOpened = 1;
    m_bDlPromptToSelectPack = 1;
    m_pApp->m_dwSWState = 0;
    PadCodeToIC();
    ModifyForQZ27W5(m_oMemBuffer.m_pMemCode, ic->nSizeOfCode);
    AddAsteriskEnd(m_strMonitorFile);
    RefreshFileBufViews();
    UpdateUI(1, 1, 1, 0, 1, 1, 1, 1, m_strMonitorFile);
    return 1;
}

bool CMainUI::RawImageFits(const _stBODYINFO& ic, std::size_t length) {
    // What does not fit would be cut from the chip while the checksum still counts
    // it: a "Complete and ok" for a chip that holds less than the file.
    if (length <= std::size_t{2} * ic.nSizeOfCode) {
        return true;
    }
    m_pApp->ShowMsgByString(kVoiceTooLong, m_hWnd, "Error", 1, "", 1, 0);
    return false;
}

// ---- removed areas and the bootloader file ----------------------------------------------------

void CMainUI::RemoveRom(DWORD flags) {
    _stBODYINFO* ic = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (ic == nullptr || (flags & 0x0F) == 0) {
        return;
    }
    struct Area {
        DWORD* addr;
        DWORD* size;
        std::vector<BYTE>* image;
        DWORD* length;
    };
    const Area areas[4] = {
        {&ic->nAddrOfCode, &ic->nSizeOfCode, &m_oMemBuffer.m_pMemCode, &m_oMemBuffer.m_nLenCode},
        {&ic->nAddrOfOpt, &ic->nSizeOfOpt, &m_oMemBuffer.m_pMemOption, &m_oMemBuffer.m_nLenOption},
        {&ic->nAddrOfData, &ic->nSizeOfData, &m_oMemBuffer.m_pMemData, &m_oMemBuffer.m_nLenData},
        {&ic->nAddrOfVoice, &ic->nSizeOfVoice, &m_oMemBuffer.m_pMemVoice, &m_oMemBuffer.m_nLenVoice},
    };
    for (int i = 0; i < 4; ++i) {
        if ((flags & (1u << i)) == 0) {
            continue;
        }
        const Area& a = areas[i];
        m_dwTempBodyROMAddr[i] = *a.addr;
        m_dwTempBodyROMSize[i] = *a.size;
        a.image->clear();
        *a.length = 0;
        *a.addr = 0;
        *a.size = 0;
    }
    m_bHasModifyBodyInfo = 1;
    RefreshFileBufViews();
}

void CMainUI::GetBCLInfo(WORD id) {
    m_pApp->m_strBclPathName.clear();
    if (m_stISP.cISIPName[0] == '\0') {
        return;
    }
    char name[96];
    std::snprintf(name, sizeof name, "%s%04X.bcl", m_stISP.cISIPName, id != 0 ? id : 0x150);
    const std::filesystem::path misc = std::filesystem::path(m_pApp->m_sCurPath) / "Misc";
    if (const auto found = platform::FindFileNoCase(misc, name)) {
        m_pApp->m_strBclPathName = found->string();
        return;
    }
    char text[128];
    std::snprintf(text, sizeof text, kNotFindBcl, m_stISP.cISIPName, id != 0 ? id : 0x150);
    m_pApp->ShowMsgByString(text, m_hWnd, "Error", 1, "", 1, 0);
}

DWORD CMainUI::LoadBLFile() {
    _stBODYINFO* raw = nullptr;
    CMemBuffer image;
    const DWORD result = ReadRecFile(m_pApp->m_strBclPathName, raw, image, 0);
    const auto release = [&raw] {
        if (raw != nullptr) {
            CBodyInfo::ReleaseBodyInfo(raw);
        }
    };
    if (result != READ_OK || raw == nullptr) {
        release();
        return result;
    }
    if (m_stBtp.bEnable && m_stBtp.wVersion > 0x1FF && m_stBtp.wVersion != 0xFF00 &&
        image.m_pMemCode.size() > 348) {
        image.m_pMemCode[348] |= m_stBtp.byID;
    }
    const _FILE_BUF files = FileBufOf(image);
    int truncated = 0;
    BYTE* rom = nullptr;
    DWORD romLen = 0;
    MakeROMData(truncated, files, raw, rom, romLen);
    const DWORD keep = m_bIspFile && m_stISP.wBLSize != 0 ? std::min<DWORD>(m_stISP.wBLSize, romLen) : romLen;
    m_pbyTmpBLBuffer.assign(rom, rom + keep);
    m_dwTmpBLSize = keep;
    mainui::FreeRecordBuffer(rom);
    release();
    return result;
}
