// Small shared rules of the ROM image and the converter settings that depend on
// the connected writer.
#pragma once

#include "platform/wintypes.h"

namespace mainui {

// The firmware class of a type-5 writer, from its whole firmware number: 1 for
// 1..0xDFFF, 2 for 0xE000..0xEFFF, 0 for any other number.
constexpr int BroltFirmwareClass(DWORD fwVer) {
    if (fwVer >= 1 && fwVer <= 0xDFFF) {
        return 1;
    }
    if (fwVer >= 0xE000 && fwVer <= 0xEFFF) {
        return 2;
    }
    return 0;
}

} // namespace mainui
