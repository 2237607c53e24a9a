/*
 * Adapts the application object to the device database's host interface. Each override forwards to
 * a CTessaroApp member or to a platform, string-table or static helper. The path, speed-list and
 * speed-index accessors return references, so the database edits the app's own values in place.
 * The message box and the file dialog are owned by the app's control window when one exists, and
 * by no window otherwise. Splash hands out the progress adapter only while the splash window is
 * shown, so callers must test for null before reporting progress.
 */
#include "tessaro/core/AppDevDbHost.h"

#include "platform/msgbox.h"
#include "platform/paths.h"
#include "tessaro/core/App.h"
#include "tessaro/core/FWManage.h"
#include "tessaro/resources/StringTable.h"

#include <iostream>

std::filesystem::path CAppDevDbHost::GetProgramFolder() {
    // An empty m_sCurPath falls back to the platform's program folder.
    return m_app.m_sCurPath.empty() ? platform::ProgramFolder() : std::filesystem::path(m_app.m_sCurPath);
}

std::filesystem::path CAppDevDbHost::GetLocalAppDataFolder() {
    return platform::LocalAppDataFolder();
}

std::string& CAppDevDbHost::DriverPathName() {
    return m_app.m_strDriverPathName;
}

std::string& CAppDevDbHost::OtherPathName() {
    return m_app.m_strOtherPathName;
}

std::vector<std::unique_ptr<_PROG_SPEED>>& CAppDevDbHost::ProgSpeeds() {
    return m_app.m_aryProgSpeed;
}

int& CAppDevDbHost::CurSpeedIdx() {
    return m_app.m_nCurSpeedIdx;
}

DWORD CAppDevDbHost::GetCallerType() {
    // Without the app's info record, the caller type reads 0.
    return m_app.m_pInfo != nullptr ? m_app.m_pInfo->dwCallerType : 0;
}

std::string CAppDevDbHost::LoadLocalString(const std::string& english) {
    return m_app.LoadLocalString(english);
}

std::string CAppDevDbHost::ShowMsgByString(const std::string& text, const std::string& caption,
                                           bool translate, bool show) {
    // The two bools become the 1 or 0 flags that the app's ShowMsgByString takes.
    return m_app.ShowMsgByString(text, nullptr, caption, translate ? 1 : 0, "", show ? 1 : 0, 0);
}

std::string CAppDevDbHost::ShowMsgByID(int id, const std::string& english, const std::string& caption) {
    // The string-table entry for id wins, and the English text is used only when the table has
    // none; the message is then always translated and shown.
    const std::string text(tessaro::FindStringResource(id).value_or(english));
    return m_app.ShowMsgByString(text, nullptr, caption, 1, "", 1, 0);
}

void CAppDevDbHost::MessageBoxOK(const std::string& text, const std::string& caption) {
    // Only the caption goes through LoadLocalString; the text is shown exactly as given.
    HWND owner = m_app.m_pwndControl != nullptr ? m_app.m_pwndControl->GetSafeHwnd() : nullptr;
    ::MessageBox(owner, text, m_app.LoadLocalString(caption), MB_OK);
}

std::optional<std::filesystem::path> CAppDevDbHost::OpenFileDialog(const std::string& title,
                                                                   const std::string& defaultExt,
                                                                   const std::string& filter) {
    tessaro::OpenFileRequest request;
    request.owner = m_app.m_pwndControl != nullptr ? m_app.m_pwndControl->GetSafeHwnd() : nullptr;
    request.title = title;
    request.defaultExt = defaultExt;
    request.filter = filter;
    // The result is nullopt both when the user cancels and when no open-file dialog handler is
    // installed.
    const auto chosen = tessaro::ShowOpenFileDialog(request);
    if (!chosen) {
        return std::nullopt;
    }
    return std::filesystem::path(*chosen);
}

void CAppDevDbHost::Warn(const std::string& text) {
    std::cerr << "device database: " << text << '\n';
}

ISplashProgress* CAppDevDbHost::Splash() {
    return CSplashWnd::IsShown() ? &m_splash : nullptr;
}

bool CAppDevDbHost::GetOFWFromNFW(DWORD& ofw, DWORD nfw) {
    // A nonzero result from CFWManage maps to true.
    return CFWManage::GetOFWFromNFW(ofw, nfw) != 0;
}

void CAppDevDbHost::SplashProgress::SetRange(int lower, int upper) {
    CSplashWnd::SetProgressRange(lower, upper);
}

void CAppDevDbHost::SplashProgress::SetPos(int pos) {
    CSplashWnd::SetProgressPos(pos);
}
