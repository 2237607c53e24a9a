// What the firmware update dialog's two halves share: its message and text
// numbers, the writer types it tells apart, its waits and its small helpers.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/resources/StringIds.h"
#include "writer/protocol/WriterModels.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fwupdate::detail {

// The writer whose firmware this dialog cannot update, and the ones it can.
inline constexpr DWORD kTypeUnsupported = writer::WRITER_OSTREL;
inline constexpr DWORD kTypeOstrelPlus = writer::WRITER_OSTREL_PLUS;
inline constexpr DWORD kTypeKestrane = writer::WRITER_KESTRANE;
inline constexpr DWORD kTypeKestraneVariant = writer::WRITER_KESTRANE_VARIANT;
inline constexpr DWORD kTypeNone = writer::WRITER_NONE;

inline constexpr DWORD kResetWaitMs = 3000;
inline constexpr DWORD kBootLoaderWaitMs = 2000;
inline constexpr DWORD kCloseDelayMs = 3000;
inline constexpr DWORD kDeviceDataDelayMs = 3000;
inline constexpr int kReconnectTries = 400;

// The writers whose LCD data version can be read run at least this firmware.
inline constexpr DWORD kFirstLcdFirmware = writer::kFwIdReadsLcdVersion;
// LCD data of this version or older does not fit the standard firmware above 0x119.
inline constexpr DWORD kOldestLcdData = writer::kOldestLcdDataForNewFirmware;
inline constexpr DWORD kFirstFirmwareNeedingNewLcd = writer::kFwNeedsNewLcd;
// Flash ROM 'J' takes no firmware older than this.
inline constexpr BYTE kFlashRomJ = 'J';
inline constexpr DWORD kOldestFirmwareForJ = writer::kFwOldestForFlashJ;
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
