/*
 * Implements rfid::RfidHost by forwarding each request to the CMainUI and its application object.
 * Texts and message boxes go through DialogServices, IC lookups go to the main window's body
 * database, and the file name, state word and counters are read and written directly on the
 * application. Building the device description and each writer operation run on m_worker through
 * RunWorkerServing, so the window keeps serving until they finish. Operate also claims the main
 * window's busy token and stops its timer around the writer call. RunRfidWindow wires a CRFID to
 * this host, makes it the application's control window for the modal run, and restores the
 * previous one afterwards.
 */
#include "tessaro/qtview/RfidMainHost.h"

#include "common/Finally.h"
#include "platform/paths.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/qtview/RfidDlg.h"
#include "tessaro/qtview/ToolDialogViews.h"
#include "tessaro/resources/StringTable.h"
#include "tessaro/settings/RfidOptionFile.h"
#include "writer/brisalt/Brisalt.h"

#include "tessaro/core/AppServices.h"

#include <QFileDialog>

#include <cstring>
#include <filesystem>

namespace qtview {

namespace {
// The IC's entry of the database (its base record: no description is built).
const _stBODYINFOBASE* Body(CBodyInfo* db, const std::string& name) {
    // A null database gives null, so KnowsIC and IsRfidIC answer false instead of failing.
    return db ? static_cast<const _stBODYINFOBASE*>(db->GetBodyInfoFromNameEx(name, 1, 0)) : nullptr;
}
} // namespace

std::string CRfidMainHost::Translate(const std::string& english) {
    // Without a translate service the English text is returned unchanged.
    return m_services.translate ? m_services.translate(english) : english;
}

void CRfidMainHost::SplitWriterText(const std::string& raw, std::string& message, std::string& note) {
    m_main.GetStringAndAddressFromMessage(raw, message, note);
}

std::string CRfidMainHost::LoadString(int id) {
    return Translate(std::string(tessaro::LoadStringResource(id)));
}

void CRfidMainHost::ShowMsgByID(int id) {
    Message(LoadString(id), Translate("Error"), MB_OK | MB_ICONERROR);
}

void CRfidMainHost::ShowFileMissing(const std::string& path) {
    m_main.m_pApp->TestFileIsExist(path, 1);
}

int CRfidMainHost::Message(const std::string& text, const std::string& caption, UINT type) {
    // Without a message-box service no box is shown and IDOK is returned, as if the user had
    // confirmed.
    return m_services.messageBox ? m_services.messageBox(m_owner, text, caption, type) : IDOK;
}

bool CRfidMainHost::KnowsIC(const std::string& name) {
    return Body(m_main.m_pBodyInfo, name) != nullptr;
}

bool CRfidMainHost::IsRfidIC(const std::string& name) {
    const _stBODYINFOBASE* b = Body(m_main.m_pBodyInfo, name);
    return b != nullptr && b->nBodyType == BODY_TYPE_RFID;
}

bool CRfidMainHost::SelectBody(const std::string& name) {
    // Both the database and the shared record must exist; otherwise, or when the name is unknown,
    // nothing is selected and false is returned.
    if (!m_main.m_pBodyInfo || !m_main.m_pInfo)
        return false;
    auto* b = static_cast<_stBODYINFO*>(m_main.m_pBodyInfo->GetBodyInfoFromNameEx(name, 0, 0));
    if (b == nullptr)
        return false;
    m_main.SetCurrentIc(b, &m_main.m_stISP);
    return true;
}

std::string CRfidMainHost::CurrentBody() {
    return m_main.CurrentIcName();
}

bool CRfidMainHost::LoadDDF() {
    // The converter describes the IC it has selected: the current one first. Reading
    // the driver and building the description takes a while: the window serves meanwhile.
    const std::string name = CurrentBody();
    // An empty current IC name returns false without starting the worker; otherwise GetDeviceInfo
    // and LoadDDF must both return non-zero, and LoadDDF is not called when GetDeviceInfo fails.
    return !name.empty() && tessaro::RunWorkerServing(m_worker, m_workerAlive, [this, &name] {
        return m_main.GetDeviceInfo(name, 0, "") != 0 && m_main.LoadDDF(0) != 0;
    });
}

void CRfidMainHost::ClearGlobalInfo() {
    m_main.ClearGlobalInfo();
}

void CRfidMainHost::PrepareSelectedIC(const std::string& name) {
    _GLOBAL_INFO& g = *m_main.m_pInfo;
    // The description is copied out before ClearGlobalInfo and put back afterwards in a buffer
    // from NewRecordBuffer, so the cleared record keeps it.
    const DWORD len = g.dwDeviceDescriptionLen;
    std::vector<BYTE> ddf(g.pbyDeviceDescription,
                          g.pbyDeviceDescription + (g.pbyDeviceDescription ? len : 0));
    m_main.ClearGlobalInfo();
    if (!ddf.empty()) {
        BYTE* copy = mainui::NewRecordBuffer(static_cast<DWORD>(ddf.size()));
        std::memcpy(copy, ddf.data(), ddf.size());
        g.pbyDeviceDescription = copy;
        g.dwDeviceDescriptionLen = static_cast<DWORD>(ddf.size());
    }
    SelectBody(name);
    const _stBODYINFO* b = static_cast<const _stBODYINFO*>(g.pBody);
    // An IC with a data size gets a buffer of that many 0xFF bytes; for example, nSizeOfData 64
    // gives 64 bytes, all 0xFF.
    if (b != nullptr && b->nSizeOfData != 0) {
        m_main.m_oMemBuffer.m_pMemData.assign(b->nSizeOfData, 0xFF);
        m_main.m_oMemBuffer.m_nLenData = b->nSizeOfData;
        m_main.RefreshFileBufViews();
    }
    // The file name is the selection path of the IC name plus the extension for its body type;
    // with no body, the extension for type 0 is used.
    m_main.m_pApp->m_strFileName =
        icselect::SelectionFilePath(name + CMainUI::GetFileExtFromBodyType(b ? b->nBodyType : 0, 0));
    m_main.MakeFileInfo(1);
}

void CRfidMainHost::PutDataBlock(const std::vector<BYTE>& block) {
    // The block becomes the whole data buffer, and its length follows the vector's size.
    m_main.m_oMemBuffer.m_pMemData = block;
    m_main.m_oMemBuffer.m_nLenData = static_cast<DWORD>(block.size());
    m_main.RefreshFileBufViews();
    m_main.MakeFileInfo(1);
}

std::vector<BYTE> CRfidMainHost::DataBlock() {
    const _FILE_BUF f = m_main.m_pInfo->FileBuf;
    // Reads the shared record's file buffer, not m_oMemBuffer; a null buffer gives an empty
    // vector.
    return f.pBufOfDat ? std::vector<BYTE>(f.pBufOfDat, f.pBufOfDat + f.nSizeOfDat) : std::vector<BYTE>();
}

int CRfidMainHost::Operate(rfid::WriterOp op) {
    // The result is -1 without a writer function, or when the main window's busy token is already
    // taken.
    if (!m_main.FunOperate)
        return -1;
    // The main window's busy flag: no operation of its own starts beside this one.
    if (!tessaro::ClaimBusyToken(m_main.m_bProgCmdToken))
        return -1;
    // Releases the token on every return after the claim, including after the worker ends.
    const quillon::Finally release([this] { m_main.m_bProgCmdToken.store(0); });
    // The window waits for the result, painting and answering meanwhile.
    return tessaro::RunWorkerServing(m_worker, m_workerAlive, [this, op] {
        // The main window's timer is stopped for the writer call and restarted after it, whatever
        // the result.
        m_main.MyKillTimer();
        int rc = 0;
        if (op == rfid::WriterOp::Upload) {
            // The main window's upload steps without its save offer: the window takes
            // the IC, its description and data buffer the writer sends.
            m_main.ClearGlobalInfo();
            unsigned r = m_main.UploadFileType();
            // Each step runs only when the previous one returned 0, so the first non-zero code is
            // the result.
            if (r == 0)
                r = m_main.UploadFile();
            if (r == 0)
                r = static_cast<unsigned>(m_main.FunOperate(FUN_UPLOAD, DATA_TYPE_UPLOAD_DONE, 0, 0, 0, 0));
            rc = static_cast<int>(r);
        } else if (op == rfid::WriterOp::Download) {
            // The ROM image carries the ID block in its data area, as the description's download sends it.
            int truncated = 0;
            m_main.MakeROMData(truncated);
            rc = m_main.FunOperate(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL, 1, 0, 0, 0);
        } else {
            // BlankCheck, Program and Verify have their own functions; any other op reaching here
            // maps to FUN_READ.
            const unsigned fun = op == rfid::WriterOp::BlankCheck ? FUN_BLANK_CHECK
                                 : op == rfid::WriterOp::Program  ? FUN_WRITE
                                 : op == rfid::WriterOp::Verify   ? FUN_VERIFY
                                                                  : FUN_READ;
            rc = m_main.FunOperate(fun, 0xFF, 1, 0, 0, 0);
        }
        m_main.MySetTimer();
        return rc;
    });
}

bool CRfidMainHost::Connected() {
    return m_main.m_pApp->m_bIsConnect != 0;
}
bool CRfidMainHost::WriterInitialising() {
    return m_main.m_bWriterIsUnderInitial != 0;
}
std::string CRfidMainHost::AppName() {
    return m_main.m_pApp->m_strAPName;
}
std::string CRfidMainHost::FileName() {
    return m_main.m_pApp->m_strFileName;
}
void CRfidMainHost::SetFileName(const std::string& path) {
    m_main.m_pApp->m_strFileName = path;
}
std::string CRfidMainHost::CurrentFolder() {
    return m_main.m_pApp->m_sCurPath;
}
DWORD CRfidMainHost::SWState() {
    return m_main.m_pApp->m_dwSWState;
}
void CRfidMainHost::SetSWState(DWORD state) {
    m_main.m_pApp->m_dwSWState = state;
}
void CRfidMainHost::UpdatePC(DWORD op, int ok) {
    m_main.m_pApp->UpdatePC(op, ok);
}

std::string CRfidMainHost::OpenFileDialog(int forDownload) {
    std::string path;
    // A cancelled dialog gives an empty path.
    return m_main.m_pApp->UserOpenFileDlg(path, forDownload, rfid::kRopFilter) ? path : std::string();
}

std::string CRfidMainHost::SaveFileDialog() {
    // The application's save-file dialog, as the main window's Save As uses it.
    tessaro::SaveFileRequest request;
    // The owner is the current control window, which is the RFID window during RunRfidWindow.
    request.owner =
        m_main.m_pApp->m_pwndControl != nullptr ? m_main.m_pApp->m_pwndControl->GetSafeHwnd() : nullptr;
    // The proposed name is the current file's stem; for example, data/tag.rop proposes tag.
    request.proposedName = std::filesystem::path(FileName()).stem().string();
    request.filter = rfid::kRopFilter;
    request.defaultExt = CMainUI::GetFileExtFromBodyType(BODY_TYPE_RFID, 0);
    const std::optional<std::string> chosen = tessaro::ShowSaveFileDialog(request);
    return chosen.value_or(std::string());
}

void CRfidMainHost::ReturnToMainUI(int op, const std::string& param) {
    // Nothing else happens here; the stored values are read once the modal run has ended.
    m_main.m_nMultiUIOp = op;
    m_main.m_strMultiUIParam = param;
}

bool CRfidMainHost::FileExit() {
    m_main.FileExit(false);
    // The result tells whether the main window's exit processing ended in a request to quit.
    return m_main.QuitRequested();
}

std::string CRfidMainHost::SelectICDialog() {
    // When set, m_selectIC takes the place of the main window's dialog; when neither is available,
    // the answer is empty.
    if (m_selectIC)
        return m_selectIC();
    const auto& dialog = icselect::GetIcSelectDialog();
    const std::optional<std::string> chosen = dialog ? dialog() : std::nullopt;
    return chosen.value_or(std::string());
}

void RunRfidWindow(CMainUI& main) {
    const DialogServices services = DialogServices::FromApp(*main.m_pApp);
    CRfidMainHost host(main, services);
    CRFID dlg(nullptr, services, host);
    // Message boxes are parented to the dialog, which exists only after the host has been built.
    host.m_owner = &dlg;
    // The window shows the main window's menu model; the main window builds and
    // translates it, also after a language command.
    dlg.menuSource = [&main] { return main.GetMenu(); };
    // A change to the recent-files list rebuilds this window's menu on its own window thread; the
    // watch lasts until this function returns.
    const RecentFilesWatch recentFiles = main.m_pApp->WatchRecentFiles(
        [&dlg] { platform::RunOnWindowThread(dlg.GetSafeHwnd(), [&dlg] { dlg.MenuChanged(); }); });
    dlg.onLangCommand = [&main](UINT command) {
        main.LangMenuCommand(command);
        main.SetMenuLang();
    };
    dlg.onAbout = [&main] { main.HelpAbout(); };
    // The menu model is translated before the window builds its menu from it.
    main.SetMenuLang();
    tessaro::CUiWindow* previous = main.m_pApp->m_pwndControl;
    // Texts and counters of the writer operations go to this window while it runs.
    main.m_pApp->m_pwndControl = &dlg;
    // When start-up has already handed back to the main window, exec is skipped.
    if (dlg.OnInitDialog(platform::ProgramFolder(), main.m_nMultiUIOp, main.m_strMultiUIParam))
        dlg.exec();
    // The previous control window is restored whether exec ran or start-up failed.
    main.m_pApp->m_pwndControl = previous;
}

} // namespace qtview
