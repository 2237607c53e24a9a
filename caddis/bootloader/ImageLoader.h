// Firmware images of the adapter: Intel HEX read record by record into a window
// of the adapter's flash, or a raw binary.
#pragma once

#include "platform/wintypes.h"

#include <filesystem>
#include <span>

namespace fennick::boot {

struct HexWindow {
    DWORD base; // the address image[0] stands for
    DWORD end;  // first address after the window
    // Offsets from the base above this are refused (FennickIap's record reader
    // refuses offsets above 0x0F000000; Caddis's has no such limit).
    DWORD offsetLimit = 0xFFFFFFFF;
};

// Reads data records that lie wholly inside the window into `image` (others are
// skipped) and follows the extended address records; reading ends at the first
// line that is not a whole record. True when the file opened and its last address
// or control record was the end-of-file record. An address record with fewer than
// two data bytes fails the load. `length` is the highest end offset of a copied record.
bool LoadHex(const std::filesystem::path& file, std::span<BYTE> image, const HexWindow& window,
             DWORD& length);

// Reads a raw image into the start of `image`; `length` its size. A file longer
// than the image is refused unless every byte past the image is `fill`.
bool LoadRaw(const std::filesystem::path& file, std::span<BYTE> image, BYTE fill, DWORD& length);

// ".bin" in any letter case is raw, anything else Intel HEX.
bool IsRawImageName(const std::filesystem::path& file);

} // namespace fennick::boot
