// FennickIap's reports: a code in a category picks a message key, whose text
// comes from the current language section of fennick.ini; the last report is
// kept for GetErrorMsg and shown in a message box when the show-message flag is
// set. A box asked for while the adapter lock is held waits until the export
// has released it (ShowPendingBox), so no other program is stopped meanwhile.
#pragma once

#include "platform/wintypes.h"

#include <filesystem>
#include <functional>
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

class Messages {
public:
    void SetFile(std::filesystem::path file) { m_file = std::move(file); }
    // 936 "Simplified Chinese", 950 "Traditional Chinese", else "English".
    void SetLanguage(int codePage);
    const std::string& Language() const { return m_language; }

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
    void ClearText() { m_text.clear(); }
    int Code() const { return m_code; }
    int Category() const { return m_category; }
    const std::string& LastText() const { return m_text; }
    int SetShow(int flag) { return m_show = flag; }

    // How a report's box is shown (text, caption); the platform's message box when unset.
    using BoxShower = std::function<void(const std::string& text, const char* caption)>;
    void SetBoxShower(BoxShower shower) { m_shower = std::move(shower); }

    // A box to show once the export has released the adapter lock.
    void DeferBox(std::string text) { m_pending.push_back(std::move(text)); }
    // Shows the boxes reports asked for, once nothing holds the adapter lock.
    void ShowPendingBox();

    // Sends the status text to the window (valid only during the call); 0 without one.
    LRESULT SendStatus(HWND wnd, int index) const;
    // The same with a text of its own for the index.
    LRESULT SendStatus(HWND wnd, int index, const std::string& text) const;

private:
    std::filesystem::path m_file;
    std::string m_language = "English";
    int m_codePage = 1252;
    int m_code = 0;
    int m_category = 0;
    std::string m_text;
    int m_show = 1;
    std::vector<std::string> m_pending;
    BoxShower m_shower;
};

} // namespace fennickiap
