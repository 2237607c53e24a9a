/*
 * Turns a report code and category into a message key, reads that key's text from the current
 * language section of the profile file, and keeps the last code, category and text under a mutex
 * for later reading. When the show flag is set, the text becomes a box: DeferBox hands it to the
 * calling thread's outermost BoxScope, which shows it when the scope ends, or it is shown at once
 * outside any scope. SendStatus hands a status index's text to a window for the length of one
 * synchronous message.
 */
#include "fennickiap/Messages.h"

#include "caddis/bootloader/BootProtocol.h"
#include "common/PrintfFormat.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/winmsg.h"

#include <array>
#include <cstdio>

namespace fennickiap {

namespace {

// Size of the buffer each profile text is read into.
constexpr DWORD kTextBuffer = 1000;
constexpr const char* kCaption = "FennickIap";

// Indexed by code, so keys need not match their digits: code 8 picks index 8, "FUN_ERR6". Code 0
// picks an empty key, which Report turns into an empty text without a lookup.
constexpr std::array<const char*, 11> kAccessKeys = {"",         "FUN_ERR0", "FUN_ERR8",  "FUN_ERR1",
                                                     "FUN_ERR2", "FUN_ERR3", "FUN_ERR4",  "FUN_ERR5",
                                                     "FUN_ERR6", "FUN_ERR7", "FUN_SUCESS"};
constexpr std::array<const char*, 2> kIdentifyKeys = {"FN_ERR0", "FN_ERR1"};
constexpr std::array<const char*, 12> kUpdateKeys = {
    "IAP_OK",           "IAP_ERR_NODEVICE", "IAP_ERR_OPENFILE",  "IAP_ERR_GETINFO",
    "IAP_ERR_ERASESIG", "IAP_ERR_ERASE",    "IAP_ERR_DOWNLOAD",  "IAP_ERR_UPLOAD",
    "IAP_ERR_VERIFY",   "IAP_ERR_WRITESIG", "IAP_ERR_RECONNECT", "IAPERR_CANNOTFINDDEVICEININI"};
// Indexed by the Status values; for example kStatusErasing (5) picks "IAP_PRO_ERASE".
constexpr std::array<const char*, 14> kStatusKeys = {
    "",
    "IAP_ERR_OPENFILE",
    "IAP_ERR_NODEVICE",
    "IAP_ERR_GETINFO",
    "IAP_ERR_ERASESIG",
    "IAP_PRO_ERASE",
    "IAP_ERR_ERASE",
    "IAP_PRO_DOWNLOADING",
    "IAP_ERR_DOWNLOAD",
    "IAP_ERR_UPLOAD",
    "IAP_ERR_VERIFY",
    "IAP_ERR_WRITESIG",
    "IAP_OK",
    "IAPERR_CANNOTFINDDEVICEININI",
};

// "#n" in a text is a line break.
std::string LineBreaks(std::string text) {
    // The search restarts at the replaced position; "\n" cannot begin a new "#n", so "a#n#nb"
    // becomes "a\n\nb".
    for (std::size_t at = 0; (at = text.find("#n", at)) != std::string::npos;)
        text.replace(at, 2, "\n");
    return text;
}

// The outermost box scope of the export the calling thread runs; null outside one.
thread_local BoxScope* t_boxScope = nullptr;

// A negative or past-the-end code gives null, so callers fall back to their own text.
template <std::size_t N> const char* Pick(const std::array<const char*, N>& keys, int code) {
    return code >= 0 && code < static_cast<int>(N) ? keys[static_cast<std::size_t>(code)] : nullptr;
}

} // namespace

// The language name is the profile section that Text reads.
void Messages::SetLanguage(int codePage) {
    std::lock_guard lock(m_mutex);
    m_codePage = codePage;
    m_language = codePage == 936 ? "Simplified Chinese" : codePage == 950 ? "Traditional Chinese" : "English";
}

std::string Messages::Language() const {
    std::lock_guard lock(m_mutex);
    return m_language;
}

// Language() takes the lock only to copy the section name; the file is read outside the lock.
std::string Messages::Text(const std::string& key, const std::string& fallback) const {
    char buffer[kTextBuffer];
    GetPrivateProfileString(Language(), key, fallback, buffer, kTextBuffer, m_file);
    return LineBreaks(buffer);
}

// SafeFormat chooses between the translated and the English format. The first snprintf only
// counts; the second writes n characters plus the terminator into the string's own storage, and an
// encoding error (negative n) gives an empty string.
std::string Messages::Format(const std::string& key, const std::string& englishFormat,
                             const std::string& argument) const {
    const std::string english = LineBreaks(englishFormat);
    const std::string format = quillon::SafeFormat(Text(key, englishFormat), english);
    const int n = std::snprintf(nullptr, 0, format.c_str(), argument.c_str());
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, format.c_str(), argument.c_str());
    return text;
}

// An unknown category, or a code outside its table, becomes "Error Code:n"; kUpdateKeys holds 12
// keys, so update code 12 yields "Error Code:12".
std::string Messages::Key(int code, int category) {
    const char* key = nullptr;
    if (category == kCategoryAccess)
        key = Pick(kAccessKeys, code);
    else if (category == kCategoryIdentify)
        key = Pick(kIdentifyKeys, code);
    else if (category == kCategoryUpdate)
        key = Pick(kUpdateKeys, code);
    if (key)
        return key;
    char buf[32];
    std::snprintf(buf, sizeof buf, "Error Code:%d", code);
    return buf;
}

const char* Messages::StatusKey(int index) {
    const char* key = Pick(kStatusKeys, index);
    return key ? key : "";
}

void Messages::Report(int code, int category) {
    const std::string key = Key(code, category);
    Report(code, category, key.empty() ? std::string() : Text(key));
}

// The show flag is read once, and the box copy is taken before the text moves into the shared
// state; the box is handed on only after the lock is released, so a blocking box never holds
// m_mutex.
void Messages::Report(int code, int category, std::string text) {
    const bool show = m_show != 0;
    std::string box = show ? text : std::string();
    {
        std::lock_guard lock(m_mutex);
        m_code = code;
        m_category = static_cast<BYTE>(category);
        m_text = std::move(text);
    }
    if (show)
        DeferBox(std::move(box));
}

// Code and category stay as they were.
void Messages::ClearText() {
    std::lock_guard lock(m_mutex);
    m_text.clear();
}

LastReport Messages::Last() const {
    std::lock_guard lock(m_mutex);
    return {m_code, m_category, m_text};
}

// t_boxScope is only ever the outermost scope of this thread, so a nested export's boxes collect
// there too.
void Messages::DeferBox(std::string text) const {
    if (t_boxScope)
        t_boxScope->m_texts.push_back(std::move(text));
    else
        ShowBox(text);
}

void Messages::ShowBox(const std::string& text) const {
    if (m_shower)
        m_shower(text, kCaption);
    else
        MessageBox(nullptr, text, kCaption, MB_OK);
}

// Only the outermost scope registers itself; a nested one keeps a non-null m_outer and stays
// empty.
BoxScope::BoxScope(const Messages& messages) : m_messages(messages), m_outer(t_boxScope) {
    if (!m_outer)
        t_boxScope = this;
}

// The thread's pointer is cleared before any box is shown, so a report made while a box is up is
// shown at once instead of being added to m_texts during the loop.
BoxScope::~BoxScope() {
    if (m_outer)
        return;
    t_boxScope = nullptr;
    for (const auto& text : m_texts)
        m_messages.ShowBox(text);
}

// Without a window, returns 0 without reading any text.
LRESULT Messages::SendStatus(HWND wnd, int index) const {
    return wnd ? SendStatus(wnd, index, Text(StatusKey(index))) : 0;
}

// SendMessage returns only after the window handles it, so the pointer to text stays valid
// throughout.
LRESULT Messages::SendStatus(HWND wnd, int index, const std::string& text) const {
    if (!wnd)
        return 0;
    return SendMessage(wnd, fennick::boot::kWmIapStatus, reinterpret_cast<WPARAM>(text.c_str()), index);
}

} // namespace fennickiap
