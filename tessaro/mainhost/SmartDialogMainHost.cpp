// The smart-programming dialog's host over the application and the main window.
#include "tessaro/settings/SmartDialogMainHost.h"

#include "tessaro/core/App.h"
#include "tessaro/mainwindow/MainUI.h"

namespace smartdlg {

// Holds references to the application and the main window, so both must outlive this host; the
// optional dialog services are moved in.
CSmartMainHost::CSmartMainHost(CTessaroApp& app, CMainUI& ui, ViewServices services)
    : m_app(app), m_ui(ui), m_services(std::move(services)) {}

std::string CSmartMainHost::Translate(const std::string& english) {
    return m_app.LoadLocalString(english);
}

std::string CSmartMainHost::TranslateFormat(const std::string& key, const std::string& englishFormat) {
    return m_app.LoadLocalFormat(key, englishFormat);
}

std::string CSmartMainHost::StringById(int id) {
    return m_app.ShowMsgByID(id, "", 1, "", 0, nullptr);
}

// Splits the writer's raw text into a message and a note, translates only the message and appends
// the note unchanged.
std::string CSmartMainHost::DecorateWriterText(const std::string& raw) {
    std::string message, note;
    m_ui.GetStringAndAddressFromMessage(raw, message, note);
    return m_ui.LoadLocalString(message) + note;
}

DWORD CSmartMainHost::SWState() {
    return m_app.m_dwSWState;
}
bool CSmartMainHost::SecurityMode() {
    return m_app.m_bSecurityMode != 0;
}
bool CSmartMainHost::K770Mode() {
    return m_app.m_stHideParam.m_bK770Mode != 0;
}
bool CSmartMainHost::NoCheckID() {
    return m_app.m_stHideParam.m_nNoCheckID != 0;
}
bool CSmartMainHost::CanCloseProgram() {
    return m_app.m_bCanCloseProgram.load() != 0;
}
void CSmartMainHost::SetCanCloseProgram(bool can) {
    m_app.m_bCanCloseProgram.store(can ? 1 : 0);
}
void CSmartMainHost::UpdatePC(DWORD mode, int ok) {
    m_app.UpdatePC(mode, ok);
}
// Returns the main window's own busy token, the same one StartOperation claims, so the dialog and
// the window's buttons share one busy state.
std::atomic<int>& CSmartMainHost::BusyFlag() {
    return m_ui.m_bProgCmdToken;
}
void CSmartMainHost::StopPoll() {
    m_ui.MyKillTimer();
}
void CSmartMainHost::StartPoll() {
    m_ui.MySetTimer();
}

// Falls back to the main window's handle when toDialog is false, when no dialogHandle service is
// set or when it yields null; does nothing if the Brisalt hook is absent.
void CSmartMainHost::SetBrisaltMsgWnd(bool toDialog) {
    if (m_ui.SetMsgWnd == nullptr)
        return;
    const HWND dialog = toDialog && m_services.dialogHandle ? m_services.dialogHandle() : nullptr;
    m_ui.SetMsgWnd(dialog != nullptr ? dialog : m_ui.GetSafeHwnd());
}

// Yields -1 when the hook is absent; callers treat any nonzero result as failure.
int CSmartMainHost::FunOperate(unsigned fun, int p1, int p2, int p3, int p4, int p5) {
    return m_ui.FunOperate != nullptr ? m_ui.FunOperate(fun, p1, p2, p3, p4, p5) : -1;
}

void CSmartMainHost::NoteProgrammeDownload(bool taken) {
    m_ui.NoteProgrammeDownload(taken);
}

// A missing confirmation service counts as confirmed, whereas a missing saveConfig service below
// counts as failure.
bool CSmartMainHost::ConfirmRange() {
    return !m_services.confirmRange || m_services.confirmRange();
}
bool CSmartMainHost::ConfirmLock(const std::string& info) {
    return !m_services.confirmLock || m_services.confirmLock(info);
}
bool CSmartMainHost::SaveConfig() {
    return m_services.saveConfig && m_services.saveConfig();
}

void CSmartMainHost::CheckOption3V() {
    m_ui.CheckOption3V();
}
bool CSmartMainHost::CheckFWUpdate() {
    return m_ui.CheckFWUpdate(0) != 0;
}
int CSmartMainHost::WarningColor() {
    return m_ui.m_bWarningColor.load();
}

// Copies all six bytes into m_byPassword, which must hold at least six.
void CSmartMainHost::SetPassword(const std::array<BYTE, 6>& transformed) {
    std::copy(transformed.begin(), transformed.end(), m_ui.m_byPassword);
}

// Packs the bytes little-endian: {0x12, 0x34, 0x56, 0x78} becomes 0x78563412.
void CSmartMainHost::SetFileCode(const std::array<BYTE, 4>& transformed) {
    DWORD code = 0;
    for (std::size_t i = 0; i < transformed.size(); ++i)
        code |= static_cast<DWORD>(transformed[i]) << (8 * i);
    m_ui.m_byFileCode = code;
}

void CSmartMainHost::SetCustomMcuName(const std::string& name) {
    m_ui.m_strCustomMcuName = name;
}

bool CSmartMainHost::DownloadLCDData(DWORD burnLimit) {
    return m_ui.DownloadLCDData(1, burnLimit) != 0;
}

// Reopens the file whose name the application currently holds.
bool CSmartMainHost::OpenMainFile() {
    return m_ui.OpenMainFile(m_app.m_strFileName, "", 1, 0, 0) != 0;
}

void CSmartMainHost::SetOptBit(unsigned word, unsigned firstBit, unsigned count, unsigned value) {
    // Works on a copy of the file buffer descriptor; with no option buffer the bit write is
    // skipped silently, and value is narrowed to a WORD.
    const _FILE_BUF fb = m_ui.m_pInfo->FileBuf;
    if (fb.pBufOfOpt == nullptr)
        return;
    CMainUI::SetOptBit(std::span<BYTE>(fb.pBufOfOpt, fb.nSizeOfOpt), word, firstBit, count,
                       static_cast<WORD>(value), 0);
}

IdentifyCode CSmartMainHost::GetIdentifyCode() {
    const auto& id = m_ui.m_stIdentifyCode;
    IdentifyCode out{.bEnable = id.bEnable, .nType = id.nType, .text = {}};
    // Clamps to both the stored length and the buffer, so a byLen of 10 over a 6-byte buffer
    // yields 6 bytes.
    const std::size_t n = std::min<std::size_t>(id.byLen, id.pbyBuf.size());
    out.text.assign(id.pbyBuf.begin(), id.pbyBuf.begin() + static_cast<long>(n));
    return out;
}

void CSmartMainHost::SetIdentifyCode(const IdentifyCode& code) {
    auto& id = m_ui.m_stIdentifyCode;
    id.bEnable = code.bEnable;
    id.nType = code.nType;
    // byLen is a BYTE, so text beyond 255 bytes is dropped; the buffer then gets a trailing zero
    // that byLen does not count.
    id.byLen = static_cast<BYTE>(std::min<std::size_t>(code.text.size(), 255));
    id.pbyBuf.assign(code.text.begin(), code.text.begin() + id.byLen);
    id.pbyBuf.push_back(0);
}

bool CSmartMainHost::DownloadAll() {
    // Set before OnDownload so the download asks which pack to send.
    m_ui.m_bDlPromptToSelectPack = 1;
    return m_ui.OnDownload() != 0;
}

void CSmartMainHost::SaveSnInfo(const std::string& folder, const std::string& fileCode,
                                const std::string& password, int mode, const std::string& passMode) {
    m_ui.SaveSnInfoIn(folder, fileCode, password, mode, passMode);
}

} // namespace smartdlg
