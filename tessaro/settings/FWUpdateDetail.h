// What the firmware update dialog's two halves share: its message and text
// numbers, the writer types it tells apart, its waits and its small helpers.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/resources/StringIds.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fwupdate::detail {

inline constexpr DWORD kTypeUnsupported = 0;
inline constexpr DWORD kTypeOstrelPlus = 1;
inline constexpr DWORD kTypeKestrane = 3;
inline constexpr DWORD kTypeKestraneVariant = 4;
inline constexpr DWORD kTypeNone = 9;

inline constexpr DWORD kResetWaitMs = 3000;
inline constexpr DWORD kBootLoaderWaitMs = 2000;
inline constexpr DWORD kCloseDelayMs = 3000;
inline constexpr DWORD kDeviceDataDelayMs = 3000;
inline constexpr int kReconnectTries = 400;

// The writers whose LCD data version can be read run at least this firmware.
inline constexpr DWORD kFirstLcdFirmware = 0x60;
// LCD data of this version or older does not fit the standard firmware above 0x119.
inline constexpr DWORD kOldestLcdData = 0x1A;
inline constexpr DWORD kFirstFirmwareNeedingNewLcd = 0x119;
// Flash ROM 'J' takes no firmware older than this.
inline constexpr BYTE kFlashRomJ = 'J';
inline constexpr DWORD kOldestFirmwareForJ = 0x10B;
inline constexpr DWORD kLcdHeadLength = 32;

// The firmware identifier a file name carries: the hexadecimal digits after the
// first "_" of the name.
inline DWORD FirmwareIdInName(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t bar = name.find('_');
    if (bar == std::string::npos) {
        return 0;
    }
    return static_cast<DWORD>(std::strtoul(name.c_str() + bar + 1, nullptr, 16)) & 0xFFFF;
}

inline bool Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

} // namespace fwupdate::detail
