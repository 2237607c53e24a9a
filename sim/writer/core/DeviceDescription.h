// What the simulated writer understands of a downloaded device description: the
// IC's name and where its code, option, data and voice images lie, read through
// the converter's own layout table so that both sides agree on every offset.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <optional>
#include <span>
#include <string>

namespace sim {

// Which image a data-type record stands for.
enum class RomKind { None, Code, Option, Data, Voice };

// One image of the IC as a data-type record of the description gives it.
struct DdfImage {
    BYTE dataType = 0;
    DWORD size = 0;  // bytes
    DWORD flash = 0; // address in the writer's flash; the ROM store starts at 0x10000
    DWORD chip = 0;  // address in the chip
    BYTE shift = 0;
};

struct DeviceDescription {
    std::string icName;
    WORD oid = 0; // the IC's identification number, as its chip answers the device check
    int chips = 1; // 2 for an IC with a second die
    DWORD dataSize = 0;
    std::optional<DdfImage> code, option, data, voice;
    // The image each data-type record 1-4 names: a ranged chip command addresses an
    // image by its record's number.
    std::array<RomKind, 5> slots{};
};

// Reads the first chip's records from a downloaded area. Empty, with the reason in
// `error`, when the area is not one or two well-formed chip descriptions whose
// check sums hold (the writer refuses such a description).
std::optional<DeviceDescription> ReadDeviceDescription(std::span<const BYTE> area, std::string& error);

// "ic=NAME chips=N code=SIZE@FLASH option=... data=... voice=... datasize=N", the
// images that are absent left out.
std::string DescribeDeviceDescription(const DeviceDescription& ddf);

} // namespace sim
