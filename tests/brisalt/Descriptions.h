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
// image of `code` bytes and an option image of 64 bytes after it; with `data` bytes
// of a data image between them, blank at `dataBlank`. A `code` of 0 names no code
// image, as for an IC that is all option bytes (the programmable timer).
inline std::vector<BYTE> TestDescription(const char* name, DWORD code, DWORD data = 0,
                                         BYTE dataBlank = lathom::layout::kDefaultBlankValue) {
    namespace ly = lathom::layout;
    std::vector<BYTE> area(ly::kDdfMinChipSize, 0);
    PutDdfField(area, ly::kDDSize, static_cast<DWORD>(area.size()));
    std::memcpy(&area[ly::DdfFixedOffset(ly::kDeviceName)], name, std::strlen(name));
    unsigned slot = 1;
    DWORD flash = 0x10000;
    const auto image = [&](BYTE type, DWORD size) {
        const std::size_t at = ly::DataTypeIndex(slot++);
        PutDdfField(area, at, type);
        PutDdfField(area, at + 1, size);
        PutDdfField(area, at + 2, flash);
        flash += size;
    };
    if (code != 0)
        image(ly::kDataTypeCode, code);
    if (data != 0) {
        // With every variable field empty, the fields after them lie where they would
        // lie were they fixed and empty.
        std::size_t blanksAt = 0;
        for (std::size_t i = 0; i < ly::kBlankValues; ++i)
            blanksAt += ly::kDdfFields[i].variable ? 0 : ly::kDdfFields[i].maxLen;
        area[blanksAt + slot] = ly::StoredBlankValue(dataBlank);
        image(0x42, data);
    }
    image(ly::kDataTypeOption, 64);
    PutDdfField(area, ly::kDataSize, flash - 0x10000 + 2);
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
