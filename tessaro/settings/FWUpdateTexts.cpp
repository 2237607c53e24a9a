/*
 * Formats version numbers for the dialog list as four-digit hex with an H suffix, or the unknown
 * marker when no value is known.
 */
#include "tessaro/settings/FWUpdateTexts.h"

#include <cstdio>

namespace fwupdate {

std::string FirmwareVersionText(std::optional<DWORD> id, BYTE minor) {
    if (!id) {
        return kUnknownVersion;
    }
    char buf[24];
    // A zero minor is left out: id 0x12D gives "012DH" with minor 0 and "012DH_13" with minor
    // 0x13.
    if (minor != 0) {
        std::snprintf(buf, sizeof buf, "%04XH_%02X", static_cast<unsigned>(*id),
                      static_cast<unsigned>(minor));
    } else {
        std::snprintf(buf, sizeof buf, "%04XH", static_cast<unsigned>(*id));
    }
    return buf;
}

std::string LcdVersionText(std::optional<DWORD> version) {
    if (!version) {
        return kUnknownVersion;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04xH", static_cast<unsigned>(*version));
    return buf;
}

} // namespace fwupdate
