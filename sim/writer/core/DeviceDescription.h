// What the simulated writer understands of a downloaded device description: the
// IC's name and where its code, option, data and voice images lie, read through
// the converter's own layout table so that both sides agree on every offset.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

// One image of the IC as a data-type record of the description gives it.
struct DdfImage {
    BYTE dataType = 0;
    DWORD size = 0;  // bytes
    DWORD flash = 0; // address in the writer's flash; the ROM store starts at 0x10000
    DWORD chip = 0;  // address in the chip
    BYTE shift = 0;
    BYTE blank = 0xFF; // the byte the image's area holds once erased
};

// What a numbered image record of the description holds.
enum class DdfRom { None, Code, Option, Data, Voice };

struct DeviceDescription {
    std::string icName;
    WORD oid = 0;          // the IC's option id
    BYTE pid = 0;          // the IC's product id
    BYTE programIndex = 0; // the programming algorithm the writer runs for the IC
    int chips = 1;         // 2 for an IC with a second die
    DWORD dataSize = 0;
    std::optional<DdfImage> code, option, data, voice;
    std::array<DdfRom, 5> recordKinds{}; // by record number (1-4; 0 repeats the option record)
    // The partial-lock map: per page of program-area elements, the lock bit that locks it
    // (writer::LockBitOfPage); empty for an IC without partial lock.
    std::vector<BYTE> lockPages;
};

// Reads the first chip's records from a downloaded area. Empty, with the reason in
// `error`, when the area is not one or two well-formed chip descriptions whose
// check sums hold (the writer refuses such a description).
std::optional<DeviceDescription> ReadDeviceDescription(std::span<const BYTE> area, std::string& error);

// "ic=NAME chips=N code=SIZE@FLASH option=... data=... voice=... datasize=N", the
// images that are absent left out; an image whose blank value is not 0xFF has it in
// braces after its place, as the driver writes it ("data=0x100@0x10900{0x00}").
std::string DescribeDeviceDescription(const DeviceDescription& ddf);

} // namespace sim
