// FennickIap's reports: a code in a category picks a message key, whose text
// comes from the current language section of fennick.ini; the last report is
// kept for GetErrorMsg and shown in a message box when the show-message flag is
// set. A box asked for while the adapter lock is held waits until the export
// has released it (BoxScope), so no other program is stopped meanwhile. Hosts
// call from several threads at once: the last report and the language are
// shared under a lock, and a box belongs to the export call that asked for it,
// blocking that caller and no other.
#pragma once

#include "platform/wintypes.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fennickiap {

enum Category : int {
    kCategoryAccess = 0,
    kCategoryIdentify = 2,
    kCategoryUpdate = 4,
};

// Status indices of an update (WM_IAP_STATUS).
enum Status : int {
    kStatusOpenFile = 1,
    kStatusNoDevice = 2,
    kStatusGetInfo = 3,
    kStatusEraseSignature = 4,
    kStatusErasing = 5,
    kStatusErase = 6,
    kStatusDownloading = 7,
    kStatusDownload = 8,
    kStatusUpload = 9,
    kStatusVerify = 10,
    kStatusWriteSignature = 11,
    kStatusSuccess = 12,
    kStatusNotInIni = 13,
};

// The status and report text of a firmware file that opened but cannot be
// programmed: its reason follows.
inline constexpr const char* kImageRefusedKey = "IAP_ERR_IMAGE";
inline constexpr const char* kImageRefusedText = "The firmware file cannot be programmed:#n%s";

// Why a second update asked while one runs in the process is refused.
inline constexpr const char* kUpdateBusyKey = "IAP_ERR_BUSY";
inline constexpr const char* kUpdateBusyText =
    "A firmware update is already running!#nTry again once it has ended.";

// The last report: its code, category and text, read together.
struct LastReport {
    int code = 0;
    int category = 0;
    std::string text;
};

class Messages {
public:
    // Set once at start-up, before any export runs.
    void SetFile(std::filesystem::path file) { m_file = std::move(file); }
    // 936 "Simplified Chinese", 950 "Traditional Chinese", else "English".
    void SetLanguage(int codePage);
    std::string Language() const;

    // The key's text in the current language, the key itself when missing; "#n" is a line break.
    std::string Text(const std::string& key) const { return Text(key, key); }
    // The same with `fallback` when the key is missing.
    std::string Text(const std::string& key, const std::string& fallback) const;
    // The key's printf format (`englishFormat` when missing, or when its translation
    // reads other arguments) filled with `argument`.
    std::string Format(const std::string& key, const std::string& englishFormat,
                       const std::string& argument) const;
    // The key a code of a category stands for (empty for category 0, code 0).
    static std::string Key(int code, int category);
    static const char* StatusKey(int index);

    void Report(int code, int category);
    // A report whose text says more than the code's key does.
    void Report(int code, int category, std::string text);
    void ClearText();
    LastReport Last() const;
    int Code() const { return Last().code; }
    int Category() const { return Last().category; }
    std::string LastText() const { return Last().text; }
    int SetShow(int flag) { return m_show = flag; }

    // How a report's box is shown (text, caption); the platform's message box when
    // unset. Set once at start-up, before any export runs.
    using BoxShower = std::function<void(const std::string& text, const char* caption)>;
    void SetBoxShower(BoxShower shower) { m_shower = std::move(shower); }

    // A box for the calling thread's export: held until its BoxScope ends, shown
    // at once when the thread runs no export.
    void DeferBox(std::string text) const;

    // Sends the status text to the window (valid only during the call); 0 without one.
    LRESULT SendStatus(HWND wnd, int index) const;
    // The same with a text of its own for the index.
    LRESULT SendStatus(HWND wnd, int index, const std::string& text) const;

private:
    friend class BoxScope;
    void ShowBox(const std::string& text) const;

    std::filesystem::path m_file;
    BoxShower m_shower;
    std::atomic<int> m_show{1};
    // Guards what follows.
    mutable std::mutex m_mutex;
    std::string m_language = "English";
    int m_codePage = 1252;
    int m_code = 0;
    int m_category = 0;
    std::string m_text;
};

// The boxes one export call's reports ask for, kept on its caller's thread and
// shown when the scope ends (after the export released the adapter lock), so a
// box blocks the call that asked for it. An export that runs inside another on
// the same thread (a handler served during an update) gives its boxes to the
// outermost, which still holds the lock.
class BoxScope {
public:
    explicit BoxScope(const Messages& messages);
    ~BoxScope();
    BoxScope(const BoxScope&) = delete;
    BoxScope& operator=(const BoxScope&) = delete;

private:
    friend class Messages;
    const Messages& m_messages;
    BoxScope* m_outer;
    std::vector<std::string> m_texts;
};

} // namespace fennickiap
