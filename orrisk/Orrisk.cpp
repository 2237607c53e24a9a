// The exports of liborrisk.so; the work is in ApfCodec.
#include "orrisk/Orrisk.h"

#include "orrisk/ApfCodec.h"

#include <ctime>

// The seed is the current count of seconds since the fixed date, and the header's key is drawn
// from it, so encodings made in different seconds get different keys.
QUILLON_EXPORT INT EncodeAPF(const char* source, const char* destination) {
    return orrisk::EncodeApfFile(source, destination, orrisk::SecondsSinceFixedDate(std::time(nullptr)));
}

QUILLON_EXPORT INT DecodeAPF(const char* destination, const char* source) {
    return orrisk::DecodeApfFile(destination, source);
}

QUILLON_EXPORT INT EncodeCode(DWORD length, BYTE* buffer, const EncodeInfo* info) {
    // These checks come before the tag check, so a missing record returns 1 rather than 5.
    if (length == 0 || !buffer || !info)
        return APF_ERR_MISSING;
    if (info->byTag != orrisk::kEncodeTag)
        return APF_ERR_BAD_TAG;
    const BYTE add = static_cast<BYTE>(info->dwAddValue & 0xFF);
    // Each sum wraps at 256: with the default add value 0x5A, a byte 0xF0 becomes 0x4A.
    for (DWORD i = 0; i < length; ++i)
        buffer[i] = static_cast<BYTE>(buffer[i] + add);
    return APF_OK;
}

QUILLON_EXPORT INT GetEncodeInfo(EncodeInfo* info) {
    if (!info)
        return APF_ERR_MISSING;
    *info = EncodeInfo{orrisk::kEncodeTag, orrisk::kEncodeAddValue, 0, 0};
    return APF_OK;
}
