// Firmware images of the adapter: Intel HEX read by the firmware image rule into
// the window of the adapter's flash, or a raw binary.
#pragma once

#include "common/FirmwareHex.h"
#include "platform/wintypes.h"

#include <filesystem>
#include <span>

namespace fennick::boot {

// The window of a model: `base` the address image[0] stands for, `end` the first
// address after the firmware.
using HexWindow = quillon::fwhex::Area;
using LoadOutcome = quillon::fwhex::Outcome;

// Reads the file into `image` by the firmware image rule: every data record lies
// wholly inside the window, the file ends with its end-of-file record, and any
// line it cannot place refuses the whole file. `length` of the outcome is the
// highest end offset of a placed record.
LoadOutcome LoadHex(const std::filesystem::path& file, std::span<BYTE> image, const HexWindow& window);

// Reads a raw image into the start of `image`; the outcome's length is its size.
// A file longer than the image is refused unless every byte past the image is
// `fill`; an empty one holds no firmware.
LoadOutcome LoadRaw(const std::filesystem::path& file, std::span<BYTE> image, BYTE fill);

// ".bin" in any letter case is raw, anything else Intel HEX.
bool IsRawImageName(const std::filesystem::path& file);

} // namespace fennick::boot
