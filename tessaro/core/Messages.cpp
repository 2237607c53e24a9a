// Translation of texts through the current language file and their routing by
// caller type: message box, command-mode console, standard output or the window
// of an outside program.
#include "tessaro/core/App.h"
#include "tessaro/core/FileIo.h"

#include "common/PrintfFormat.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/winmsg.h"
#include "tessaro/core/WindowlessTurn.h"
#include "tessaro/resources/StringTable.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace tessaro {

std::string LineFeedsToKey(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            out += "#n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string KeyToLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '#' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string OperationTimeText(const std::string& label, std::uint64_t elapsedMs) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%4.1lfs", static_cast<double>(elapsedMs) / 1000.0);
    const bool apart =
        label.empty() || std::isspace(static_cast<unsigned char>(label.back())) || seconds[0] == ' ';
    return label + (apart ? "" : " ") + seconds;
}

namespace {

// The buttons of the translated box on screen. One box at a time, as there is one
// view that shows them; the slot is process-wide because the box may be shown on
// another thread than the one that asked for it.
std::mutex g_buttonsMutex;
std::optional<MsgBoxButtonTexts> g_activeButtons;

class ActiveButtonsScope {
public:
    explicit ActiveButtonsScope(MsgBoxButtonTexts texts) {
        std::lock_guard lock(g_buttonsMutex);
        m_previous = std::move(g_activeButtons);
        g_activeButtons = std::move(texts);
    }
    ~ActiveButtonsScope() {
        std::lock_guard lock(g_buttonsMutex);
        g_activeButtons = std::move(m_previous);
    }
    ActiveButtonsScope(const ActiveButtonsScope&) = delete;
    ActiveButtonsScope& operator=(const ActiveButtonsScope&) = delete;

private:
    std::optional<MsgBoxButtonTexts> m_previous;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void WriteLineToStdout(const std::string& text) {
    std::string line = text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void SendFunText(HWND hwnd, WPARAM code, const std::string& text) {
    SendToHost(hwnd, WM_FUN_MESSAGE, code, reinterpret_cast<LPARAM>(text.c_str()));
}

} // namespace

std::optional<MsgBoxButtonTexts> ActiveMsgBoxButtonTexts() {
    std::lock_guard lock(g_buttonsMutex);
    return g_activeButtons;
}

} // namespace tessaro

using tessaro::CUiWindow;

std::string CTessaroApp::LoadLocalString(const std::string& english) const {
    // The English text is the key; line feeds are written "#n" in it. Profile
    // keys are trimmed, so look the trimmed key up and keep the text's own
    // surrounding blanks (a text that continues with a file name keeps its blank).
    const std::string key = tessaro::LineFeedsToKey(english);
    std::size_t begin = 0;
    std::size_t end = key.size();
    while (begin < end && tessaro::IsBlank(key[begin])) {
        ++begin;
    }
    while (end > begin && tessaro::IsBlank(key[end - 1])) {
        --end;
    }
    if (begin == end || m_sCurLang.empty()) {
        return tessaro::KeyToLineFeeds(key);
    }
    const std::string trimmedKey = key.substr(begin, end - begin);
    // A value can never hold a line feed, so this default cannot be a translation.
    static constexpr std::string_view kMissing = "\n";
    // Language files are named without regard to case ("english.lang" is English.lang).
    const std::optional<std::filesystem::path> file = platform::FindFileNoCase(m_strLangPath, m_sCurLang);
    if (!file) {
        return tessaro::KeyToLineFeeds(key);
    }
    const std::string found = GetPrivateProfileString(m_sCurLang, trimmedKey, kMissing, file->string());
    if (found == kMissing) {
        return tessaro::KeyToLineFeeds(key);
    }
    return tessaro::KeyToLineFeeds(key.substr(0, begin) + found + key.substr(end));
}

std::string CTessaroApp::LoadLocalFormat(const std::string& english) const {
    return LoadLocalFormat(english, tessaro::KeyToLineFeeds(english));
}

std::string CTessaroApp::LoadLocalFormat(const std::string& key, const std::string& englishFormat) const {
    const std::string translated = LoadLocalString(key);
    if (translated == key ||
        quillon::FormatConversions(translated) != quillon::FormatConversions(englishFormat)) {
        return englishFormat;
    }
    return translated;
}

void CTessaroApp::SetUILang(CUiWindow* window) const {
    if (window == nullptr) {
        return;
    }
    window->SetWindowText(LoadLocalString(window->GetWindowText()));
    // Only captions are texts of the system; an edit field holds the user's data.
    for (const tessaro::UiControl& control : window->GetChildControls()) {
        switch (control.kind) {
        case tessaro::ControlKind::Label:
        case tessaro::ControlKind::Button:
        case tessaro::ControlKind::GroupBox:
            window->SetDlgItemText(control.id, LoadLocalString(window->GetDlgItemText(control.id)));
            break;
        case tessaro::ControlKind::Edit:
        case tessaro::ControlKind::Other:
            break;
        }
    }
}

std::string CTessaroApp::TranslateIf(const std::string& text, int bTranslate) const {
    return bTranslate ? LoadLocalString(text) : text;
}

HWND CTessaroApp::ActiveOwner(HWND parent) const {
    if (parent != nullptr) {
        return parent;
    }
    return m_pwndControl != nullptr ? m_pwndControl->GetSafeHwnd() : nullptr;
}

std::string CTessaroApp::ShowMsgByString(std::string text, HWND parent, const std::string& caption,
                                         int bTranslate, const std::string& suffix, int bShow, int bNoBox) {
    if (m_pInfo == nullptr) {
        text = TranslateIf(text, bTranslate) + suffix;
        if (bShow) {
            ::MessageBox(nullptr, text, caption, MB_OK);
        }
        return text;
    }

    switch (m_pInfo->dwCallerType) {
    case CALLER_TYPE_DOS_CMD:
        text += suffix;
        if (bShow) {
            // A console has no box to break a line in: "#n" becomes the line end it stands for.
            tessaro::WriteLineToStdout(tessaro::KeyToLineFeeds(text));
        }
        return text;
    case CALLER_TYPE_WIN_APP:
        text += suffix;
        if (bShow && m_hExtWinAppHandle != nullptr && ::IsWindow(m_hExtWinAppHandle)) {
            tessaro::SendFunText(m_hExtWinAppHandle, FUN_MSG_TEXT, text);
        }
        return text;
    default:
        break;
    }

    text = TranslateIf(text, bTranslate) + suffix;
    if (!bShow) {
        return text;
    }
    // The console is looked up once per text: a comparison says thousands of them,
    // and each lookup asks every program that publishes windows.
    if (const HWND console = CommandModeWindow()) {
        const UINT code =
            m_pInfo->dwCallerType == CALLER_TYPE_COPYDATA ? CMDMODE_PRINT : CMDMODE_PRINT_PROMPT;
        SendToCommandMode(console, code, text.c_str(), static_cast<DWORD>(text.size() + 1));
    } else if (!bNoBox) {
        ::MessageBox(ActiveOwner(parent), text, caption, MB_OK);
    }
    return text;
}

std::string CTessaroApp::ShowMsgByID(int id, const std::string& caption, int bTranslate,
                                     const std::string& suffix, int bShow, HWND parent) {
    return ShowMsgByString(std::string(tessaro::LoadStringResource(id)), parent, caption, bTranslate, suffix,
                           bShow, 0);
}

void CTessaroApp::ShowMsgToUIByID(int id, const std::string& suffix, int bTranslate, CUiWindow* window) {
    std::string text = TranslateIf(std::string(tessaro::LoadStringResource(id)), bTranslate);
    text += suffix;
    CUiWindow* target = window != nullptr ? window : m_pwndControl;
    if (target == nullptr || target->GetSafeHwnd() == nullptr) {
        return;
    }
    tessaro::SendFunText(target->GetSafeHwnd(), bTranslate ? FUN_MSG_TEXT_TRANSLATED : FUN_MSG_TEXT, text);
}

std::string CTessaroApp::SaveFaultText(const std::string& path, int error) {
    const fileio::FileFaultText fault = fileio::DescribeSaveFault(path, error);
    return ShowMsgByID(fault.id, "", 1, fault.suffix, 0, nullptr);
}

void CTessaroApp::ShowOpenSaveMsgToUI(CUiWindow* window, const std::string& file, int kind, int ok,
                                      const std::string& cause) {
    int id = ok;
    if (kind == 0) {
        id = ok ? IDS_SAVED : IDS_SAVE_FAILED;
    } else if (kind == 2) {
        id = ok ? IDS_EXPORTED : IDS_EXPORT_FAILED;
    }
    const std::string text = ShowMsgByID(id, "", 1, "", 0, nullptr);
    const std::string message = file + " " + text + (ok || cause.empty() ? "" : " " + cause);

    const DWORD callerType = m_pInfo != nullptr ? m_pInfo->dwCallerType : CALLER_TYPE_UI;
    switch (callerType) {
    case CALLER_TYPE_UI:
    case CALLER_TYPE_COPYDATA:
        if (window != nullptr && window->GetSafeHwnd() != nullptr) {
            tessaro::SendFunText(window->GetSafeHwnd(), FUN_MSG_TEXT_TRANSLATED, message);
        }
        break;
    case CALLER_TYPE_DOS_CMD:
        tessaro::WriteLineToStdout(message);
        break;
    case CALLER_TYPE_WIN_APP:
        if (m_hExtWinAppHandle != nullptr && ::IsWindow(m_hExtWinAppHandle)) {
            tessaro::SendFunText(m_hExtWinAppHandle, FUN_MSG_TEXT, message);
        }
        break;
    default:
        break;
    }
}

void CTessaroApp::UpdatePC(DWORD op, int ok) {
    switch (op) {
    case 0:
        break;
    case 1:
        if (ok) {
            ++m_stPC.nOK;
        } else {
            ++m_stPC.nFail;
        }
        m_stPC.nTotal = m_stPC.nOK + m_stPC.nFail;
        break;
    case 2:
        m_stPC = {};
        break;
    default:
        return;
    }
    // The counters are shared by every window that runs the writer: a run made in
    // another window (Smart Programming, P-Timer) shows in the main window too, which
    // would otherwise show an old count until its own next run.
    for (tessaro::CUiWindow* window : {m_pwndControl, m_pwndMain == m_pwndControl ? nullptr : m_pwndMain}) {
        if (window != nullptr) {
            window->SetDlgItemText(IDC_TOTAL_COUNT, std::to_string(m_stPC.nTotal));
            window->SetDlgItemText(IDC_PASS_COUNT, std::to_string(m_stPC.nOK));
            window->SetDlgItemText(IDC_FAIL_COUNT, std::to_string(m_stPC.nFail));
        }
    }
}

int CTessaroApp::AddToolTip(tessaro::CToolTipTarget& tip, int controlId, int id) const {
    tip.AddTool(controlId, LoadLocalString(std::string(tessaro::LoadStringResource(id))));
    return 1;
}

HWND CTessaroApp::CommandModeWindow() const {
    const std::string title = m_strAPName + std::string(kCommandModeTitleSuffix);
    return ::FindWindow(nullptr, title.c_str());
}

int CTessaroApp::GetCommandModeWnd() const {
    return CommandModeWindow() != nullptr ? 1 : 0;
}

void CTessaroApp::SendDataToCommandMode(UINT code, const void* data, DWORD length) const {
    if (const HWND console = CommandModeWindow()) {
        SendToCommandMode(console, code, data, length);
    }
}

void CTessaroApp::SendToCommandMode(HWND console, UINT code, const void* data, DWORD length) const {
    // The receiver reads the block during the call only; the sender owns the copy.
    std::vector<BYTE> copy;
    if (data != nullptr) {
        const auto* bytes = static_cast<const BYTE*>(data);
        copy.assign(bytes, bytes + length);
    }
    COPYDATASTRUCT cds{code, length, data != nullptr ? copy.data() : nullptr};
    ::SendMessage(console, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

int CTessaroApp::MsgBox(HWND owner, const char* text, const char* caption, UINT type) const {
    tessaro::ActiveButtonsScope buttons(
        tessaro::MsgBoxButtonTexts{LoadLocalString("S_YES"), LoadLocalString("S_NO"),
                                   LoadLocalString("S_CANCEL"), LoadLocalString("S_OK")});
    return ::MessageBox(owner, text ? text : "", caption ? caption : "", type);
}

int MsgBox(HWND owner, const char* text, const char* caption, UINT type) {
    return theApp.MsgBox(owner, text, caption, type);
}
