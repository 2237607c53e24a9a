/*
 * Turns a downloaded device-description area into a DeviceDescription, and a DeviceDescription
 * back into one line of text. ReadDeviceDescription bounds the area's size, then CheckChip locates
 * the first chip's fields and verifies its check sum. Any bytes past the first chip's total must
 * form a second well-formed chip, which only sets chips to 2. Every field is then read from the
 * first chip alone: the name, sizes and ids at fixed offsets, the program index and lock map at
 * the offsets the located spans give, and records 1-4 sorted by data type into code, option, data
 * and voice.
 */
#include "sim/writer/core/DeviceDescription.h"

#include "writer/protocol/AreaLayout.h"

#include <cstdio>

namespace sim {

namespace ly = lathom::layout;

namespace {

// The image a DataType byte stands for, as the converter assigns them.
DdfRom KindOf(BYTE type) {
    if (type == ly::kDataTypeNone)
        return DdfRom::None;
    if (type == ly::kDataTypeCode)
        return DdfRom::Code;
    if (ly::IsVoiceDataType(type))
        return DdfRom::Voice;
    if (type & ly::kDataTypeOption)
        return DdfRom::Option;
    return DdfRom::Data;
}

// One chip's spans with its check sum verified; `what` names the chip in the error.
std::optional<ly::DdfFieldSpans> CheckChip(std::span<const BYTE> bytes, const char* what,
                                           std::string& error) {
    const auto spans = ly::LocateDdfFields(bytes);
    if (!spans) {
        error = std::string(what) + ": not a well-formed chip area";
        return std::nullopt;
    }
    if (!ly::CheckSumHolds(bytes.first(spans->total))) {
        error = std::string(what) + ": check sum does not hold";
        return std::nullopt;
    }
    return spans;
}

} // namespace

std::optional<DeviceDescription> ReadDeviceDescription(std::span<const BYTE> area, std::string& error) {
    // The size limit is checked before any parsing, so an oversized area fails even when its first
    // chip is well formed.
    if (area.size() > ly::kDdfAreaLimit) {
        error = std::to_string(area.size()) + " bytes, more than " + std::to_string(ly::kDdfAreaLimit);
        return std::nullopt;
    }
    const auto first = CheckChip(area, "first chip", error);
    if (!first)
        return std::nullopt;
    DeviceDescription d;
    // The second chip is checked but none of its fields are read; its presence only gives chips=2.
    if (area.size() > first->total) {
        if (!CheckChip(area.subspan(first->total), "second chip", error))
            return std::nullopt;
        d.chips = 2;
    }
    const auto nameAt =
        area.subspan(ly::DdfFixedOffset(ly::kDeviceName), ly::kDdfFields[ly::kDeviceName].maxLen);
    // The name ends at the first zero or at the field's maxLen, whichever comes first, so a name
    // that fills the field has no terminator.
    for (BYTE c : nameAt) {
        if (c == 0)
            break;
        d.icName.push_back(static_cast<char>(c));
    }
    d.dataSize = ly::ReadLE(area, ly::DdfFixedOffset(ly::kDataSize), 3);
    constexpr std::size_t kOid = ly::DdfField("OID");
    d.oid = static_cast<WORD>(ly::ReadLE(area, ly::DdfFixedOffset(kOid), ly::kDdfFields[kOid].maxLen));
    constexpr std::size_t kPid = ly::DdfField("PID");
    d.pid = static_cast<BYTE>(ly::ReadLE(area, ly::DdfFixedOffset(kPid), 1));
    constexpr std::size_t kPromIndx = ly::DdfField("PromIndx");
    // Unlike the fields above, the program index and the lock map are read at the offsets
    // LocateDdfFields found, not at fixed offsets.
    d.programIndex = static_cast<BYTE>(ly::ReadLE(area, first->offset[kPromIndx], 1));
    const std::size_t lockAt = first->offset[ly::kLockMapData];
    d.lockPages.assign(area.begin() + static_cast<std::ptrdiff_t>(lockAt),
                       area.begin() + static_cast<std::ptrdiff_t>(lockAt + first->length[ly::kLockMapData]));
    // Records 1-4 name the images; record 0 repeats the option record.
    for (unsigned slot = 1; slot <= 4; ++slot) {
        const std::size_t i = ly::DataTypeIndex(slot);
        DdfImage img;
        img.dataType = area[ly::DdfFixedOffset(i)];
        img.size = ly::ReadLE(area, ly::DdfFixedOffset(i + 1), 3);
        img.flash = ly::ReadLE(area, ly::DdfFixedOffset(i + 2), 3);
        img.chip = ly::ReadLE(area, ly::DdfFixedOffset(i + 3), 3);
        img.shift = area[ly::DdfFixedOffset(i + 4)];
        // Each slot's blank value is the byte at index slot of the blank-values field, taken
        // through BlankValueOf.
        img.blank = ly::BlankValueOf(area[first->offset[ly::kBlankValues] + slot]);
        std::optional<DdfImage>* target = nullptr;
        d.recordKinds[slot] = KindOf(img.dataType);
        switch (d.recordKinds[slot]) {
        case DdfRom::Code:
            target = &d.code;
            break;
        case DdfRom::Option:
            target = &d.option;
            break;
        case DdfRom::Data:
            target = &d.data;
            break;
        case DdfRom::Voice:
            target = &d.voice;
            break;
        case DdfRom::None:
            break;
        }
        // The first record of a kind wins. A later record of the same kind only shows in
        // recordKinds, and a None record sets no image at all.
        if (target && !*target)
            *target = img;
    }
    return d;
}

// Sizes and flash addresses are printed in hex, and buf is reused by each snprintf. An image whose
// blank is the default gets no braces.
std::string DescribeDeviceDescription(const DeviceDescription& ddf) {
    std::string out = "ic=" + ddf.icName + " chips=" + std::to_string(ddf.chips);
    char buf[64];
    auto add = [&](const char* name, const std::optional<DdfImage>& img) {
        if (!img)
            return;
        std::snprintf(buf, sizeof(buf), " %s=0x%X@0x%X", name, img->size, img->flash);
        out += buf;
        if (img->blank != ly::kDefaultBlankValue) {
            std::snprintf(buf, sizeof(buf), "{0x%02X}", img->blank);
            out += buf;
        }
    };
    add("code", ddf.code);
    add("option", ddf.option);
    add("data", ddf.data);
    add("voice", ddf.voice);
    // datasize is always appended, even when it is 0 or no image is present.
    std::snprintf(buf, sizeof(buf), " datasize=0x%X", ddf.dataSize);
    return out + buf;
}

} // namespace sim
