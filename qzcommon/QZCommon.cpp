/*
 * Finds the development environment's application-data folder under the platform's local
 * application-data folder, creates it when missing, and copies its path into the caller's buffer.
 */
#include "qzcommon/QZCommon.h"

#include "platform/paths.h"

#include <cstring>
#include <filesystem>
#include <system_error>

QUILLON_EXPORT BOOL GetAppDataPath_IDE(char* buffer, int /*kind*/) {
    if (buffer == nullptr)
        return FALSE;
    // Emptied at once, so each failure below leaves an empty buffer.
    buffer[0] = '\0';
    const std::filesystem::path folder = platform::LocalAppDataFolder() / "Orvane" / "Tamberlin";
    const std::string text = folder.string();
    if (text.size() + 1 > MAX_PATH)
        return FALSE;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec))
        return FALSE;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return TRUE;
}
