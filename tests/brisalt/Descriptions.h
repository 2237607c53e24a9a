// Device descriptions for the writer simulator, made here rather than by the converter:
// the smallest well-formed chip area with the images a test needs.
#pragma once

#include "platform/wintypes.h"
#include "writer/protocol/AreaLayout.h"

#include <cstring>
#include <span>
#include <vector>

inline void PutDdfField(std::vector<BYTE>& area, std::size_t field, DWORD value) {
    namespace ly = lathom::layout;
    const std::size_t at = ly::DdfFixedOffset(field);
    for (std::size_t i = 0; i < ly::kDdfFields[field].maxLen; ++i)
        area[at + i] = static_cast<BYTE>(value >> (8 * i));
}

// The smallest chip area (no lock, ignore, check map or option table) with a code
// image of `code` bytes and an option image of 64 bytes after it.
inline std::vector<BYTE> TestDescription(const char* name, DWORD code) {
    namespace ly = lathom::layout;
    std::vector<BYTE> area(ly::kDdfMinChipSize, 0);
    PutDdfField(area, ly::kDDSize, static_cast<DWORD>(area.size()));
    std::memcpy(&area[ly::DdfFixedOffset(ly::kDeviceName)], name, std::strlen(name));
    const std::size_t code1 = ly::DataTypeIndex(1), option2 = ly::DataTypeIndex(2);
    PutDdfField(area, code1, ly::kDataTypeCode);
    PutDdfField(area, code1 + 1, code);
    PutDdfField(area, code1 + 2, 0x10000);
    PutDdfField(area, option2, ly::kDataTypeOption);
    PutDdfField(area, option2 + 1, 64);
    PutDdfField(area, option2 + 2, 0x10000 + code);
    PutDdfField(area, ly::kDataSize, code + 64 + 2);
    // With every variable field empty, CommandSize follows LockMapData at once.
    std::size_t commandAt = 0;
    for (std::size_t i = 0; i < ly::kCommandSize; ++i)
        commandAt += ly::kDdfFields[i].variable ? 0 : ly::kDdfFields[i].maxLen;
    PutDdfField(area, ly::kPowerOnCmdPtr, static_cast<DWORD>(commandAt));
    const WORD sum = ly::ComplementSum(std::span<const BYTE>(area).first(area.size() - 2));
    area[area.size() - 2] = static_cast<BYTE>(sum);
    area[area.size() - 1] = static_cast<BYTE>(sum >> 8);
    return area;
}
