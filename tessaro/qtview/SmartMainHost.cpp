#include "tessaro/qtview/SmartMainHost.h"

#include "tessaro/core/App.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/qtview/SmartDlg.h"
#include "tessaro/qtview/WarningDlgs.h"
#include "tessaro/resources/StringTable.h"

#include <algorithm>
#include <optional>
#include <type_traits>

namespace qtview {

SmartMainHost::SmartMainHost(CTessaroApp& app, CMainUI& main, CSmartProgrammingDlg& view,
                             DialogServices services)
    : m_app(app), m_main(main), m_view(view), m_services(std::move(services)) {}

template <class Fn> auto SmartMainHost::OnGui(Fn fn) -> decltype(fn()) {
    using Result = decltype(fn());
    if constexpr (std::is_void_v<Result>) {
        m_view.RunOnGui(fn, true);
    } else {
        std::optional<Result> result;
        m_view.RunOnGui([&] { result = fn(); }, true);
        return result.value_or(Result{});
    }
}

std::string SmartMainHost::Translate(const std::string& english) {
    return m_app.LoadLocalString(english);
}

std::string SmartMainHost::TranslateFormat(const std::string& key, const std::string& englishFormat) {
    return m_app.LoadLocalFormat(key, englishFormat);
}

std::string SmartMainHost::StringById(int id) {
    return m_app.LoadLocalString(std::string(tessaro::LoadStringResource(id)));
}

std::string SmartMainHost::DecorateWriterText(const std::string& raw) {
    std::string message, note;
    m_main.GetStringAndAddressFromMessage(raw, message, note);
    return m_app.LoadLocalString(message) + note;
}

DWORD SmartMainHost::SWState() {
    return m_app.m_dwSWState;
}

bool SmartMainHost::SecurityMode() {
    return m_app.m_bSecurityMode != 0;
}

bool SmartMainHost::K770Mode() {
    return m_app.m_stHideParam.m_bK770Mode != 0;
}

bool SmartMainHost::NoCheckID() {
    return m_app.m_stHideParam.m_nNoCheckID != 0;
}

bool SmartMainHost::CanCloseProgram() {
    return m_app.m_bCanCloseProgram.load() != 0;
}

void SmartMainHost::SetCanCloseProgram(bool can) {
    m_app.m_bCanCloseProgram.store(can ? 1 : 0);
}

void SmartMainHost::UpdatePC(DWORD mode, int ok) {
    // The counters are the current window's controls: the dialog's.
    OnGui([&] { m_app.UpdatePC(mode, ok); });
}

std::atomic<int>& SmartMainHost::BusyFlag() {
    return m_main.m_bProgCmdToken;
}

void SmartMainHost::StopPoll() {
    m_main.MyKillTimer();
}

void SmartMainHost::StartPoll() {
    m_main.MySetTimer();
}

void SmartMainHost::SetBrisaltMsgWnd(bool toDialog) {
    if (m_main.SetMsgWnd != nullptr)
        m_main.SetMsgWnd(toDialog ? m_view.GetSafeHwnd() : m_main.GetSafeHwnd());
}

int SmartMainHost::FunOperate(unsigned fun, int p1, int p2, int p3, int p4, int p5) {
    // No writer library bound: the call fails as a writer that does not answer.
    return m_main.FunOperate != nullptr ? m_main.FunOperate(fun, p1, p2, p3, p4, p5) : -1;
}

bool SmartMainHost::ConfirmRange() {
    return OnGui([&] {
        CRangeWarningDlg dlg(&m_view, m_services);
        return dlg.exec() == QDialog::Accepted;
    });
}

bool SmartMainHost::ConfirmLock(const std::string& info) {
    return OnGui([&] {
        CLockWarningDlg dlg(&m_view, m_services, info);
        return dlg.exec() == QDialog::Accepted;
    });
}

bool SmartMainHost::SaveConfig() {
    return saveConfig ? OnGui([&] { return saveConfig(); }) : false;
}

void SmartMainHost::CheckOption3V() {
    m_main.CheckOption3V();
}

bool SmartMainHost::CheckFWUpdate() {
    return m_main.CheckFWUpdate(0) != 0;
}

int SmartMainHost::WarningColor() {
    return m_main.m_bWarningColor.load();
}

void SmartMainHost::SetPassword(const std::array<BYTE, 6>& transformed) {
    std::copy(transformed.begin(), transformed.end(), m_main.m_byPassword);
}

void SmartMainHost::SetFileCode(const std::array<BYTE, 4>& transformed) {
    m_main.m_byFileCode = static_cast<DWORD>(transformed[0]) | static_cast<DWORD>(transformed[1]) << 8 |
                          static_cast<DWORD>(transformed[2]) << 16 | static_cast<DWORD>(transformed[3]) << 24;
}

void SmartMainHost::SetCustomMcuName(const std::string& name) {
    m_main.m_strCustomMcuName = name;
}

bool SmartMainHost::DownloadLCDData(DWORD burnLimit) {
    return m_main.DownloadLCDData(1, burnLimit) != 0;
}

bool SmartMainHost::OpenMainFile() {
    return m_main.OpenMainFile(m_app.m_strFileName, "", 1, 0, 0) != 0;
}

void SmartMainHost::SetOptBit(unsigned word, unsigned firstBit, unsigned count, unsigned value) {
    _GLOBAL_INFO* info = m_main.m_pInfo;
    if (info == nullptr || info->FileBuf.pBufOfOpt == nullptr)
        return;
    CMainUI::SetOptBit(std::span<BYTE>(info->FileBuf.pBufOfOpt, info->FileBuf.nSizeOfOpt), word, firstBit,
                       count, static_cast<WORD>(value), 0);
}

smartdlg::IdentifyCode SmartMainHost::GetIdentifyCode() {
    const auto& id = m_main.m_stIdentifyCode;
    smartdlg::IdentifyCode code;
    code.bEnable = id.bEnable;
    code.nType = id.nType;
    const std::size_t length = std::min<std::size_t>(id.byLen, id.pbyBuf.size());
    code.text.assign(id.pbyBuf.begin(), id.pbyBuf.begin() + static_cast<std::ptrdiff_t>(length));
    return code;
}

void SmartMainHost::SetIdentifyCode(const smartdlg::IdentifyCode& code) {
    auto& id = m_main.m_stIdentifyCode;
    id.bEnable = code.bEnable;
    id.nType = code.nType;
    id.byLen = static_cast<BYTE>(std::min<std::size_t>(code.text.size(), 0xFF));
    id.pbyBuf.assign(code.text.begin(), code.text.begin() + id.byLen);
    id.pbyBuf.push_back(0);
}

bool SmartMainHost::DownloadAll() {
    m_main.m_bDlPromptToSelectPack = 1;
    return m_main.OnDownload() == 1;
}

void SmartMainHost::SaveSnInfo(const std::string& folder, const std::string& fileCode,
                               const std::string& password, int mode, const std::string& passMode) {
    m_main.SaveSnInfoIn(folder, fileCode, password, mode, passMode);
}

} // namespace qtview
