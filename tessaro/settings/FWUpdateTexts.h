// The version texts of the firmware-update dialog's list: the firmware
// identifier with its minor version, and the LCD data version.
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <string>

namespace fwupdate {

inline constexpr char kUnknownVersion[] = "???";

// "012DH", or "E50AH_13" when the minor version is not 0; "???" when unknown.
std::string FirmwareVersionText(std::optional<DWORD> id, BYTE minor);
// "001bH" (lower-case digits); "???" when unknown.
std::string LcdVersionText(std::optional<DWORD> version);

} // namespace fwupdate
