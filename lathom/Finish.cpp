// The data-type records of the writer's flash and the finishing of each chip's
// areas before they are handed out.
#include "lathom/CheckIgnoreMaps.h"
#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/PackageArea.h"
#include "lathom/TextUtil.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace lathom {

using namespace layout;

namespace {

constexpr std::uint32_t kFlashStart = 0x10000;

enum Area { kCode = 0, kData = 1, kVoice = 2, kOption = 3 };

std::size_t SizeIndex(unsigned slot) {
    return DataTypeIndex(slot) + 1;
}
std::size_t FlashIndex(unsigned slot) {
    return DataTypeIndex(slot) + 2;
}
std::size_t ChipIndex(unsigned slot) {
    return DataTypeIndex(slot) + 3;
}
std::size_t ShiftIndex(unsigned slot) {
    return DataTypeIndex(slot) + 4;
}

// DataType byte of the data area, 0 for a body type that has none.
std::uint8_t DataAreaType(unsigned bodyType, std::uint32_t dataAddr, std::uint32_t eeDataKey) {
    switch (bodyType) {
    case 0:
    case 1:
    case 2:
    case 12:
    case 14:
        if (dataAddr == 0x40000000)
            return 0x0A;
        return eeDataKey == 1 ? 0x43 : 0x42;
    case 5:
        return 0x43;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        return static_cast<std::uint8_t>(0x44 + (bodyType - 6));
    default:
        return 0;
    }
}

} // namespace

int CLathomApp::ParseDataTypes(const std::array<std::uint32_t, 4>& addr,
                               const std::array<std::uint32_t, 4>& size, unsigned bodyType,
                               std::uint32_t eeDataKey, std::uint32_t addrShift, std::uint8_t dataBlank,
                               unsigned chip) {
    CAreaInfo& a = m_area;
    std::uint32_t flash = kFlashStart;
    unsigned slot = 1;
    std::array<std::uint8_t, kBlankValueCount> blanks{}; // every image blank at 0xFF
    for (int area : {kCode, kData, kVoice, kOption}) {
        if (size[area] == 0)
            continue;
        std::uint8_t type = 0;
        switch (area) {
        case kCode:
            type = lathom::layout::kDataTypeCode;
            break;
        case kData:
            type = DataAreaType(bodyType, addr[area], eeDataKey);
            if (type == 0)
                return kBadMcuType;
            blanks[slot] = StoredBlankValue(dataBlank);
            break;
        case kVoice:
            type = addr[area] == 0xF0000000u ? lathom::layout::kDataTypeVoiceExternal
                                             : lathom::layout::kDataTypeVoice;
            break;
        default:
            type = lathom::layout::kDataTypeOption;
            break;
        }
        flash = RoundUp(flash, 256);
        a.SetDdfValue(DataTypeIndex(slot), type, chip);
        a.SetDdfValue(SizeIndex(slot), size[area], chip);
        a.SetDdfValue(FlashIndex(slot), flash, chip);
        a.SetDdfValue(ChipIndex(slot), addr[area], chip);
        if (area != kData)
            a.SetDdfValue(ShiftIndex(slot), addrShift & 0xFF, chip);
        if (area == kVoice) {
            a.SetSetting(kSetVoiceFlash, flash, chip);
            a.SetSetting(kSetVoiceSize, size[area], chip);
        }
        if (area == kOption) {
            a.SetDdfValue(DataTypeIndex(0), lathom::layout::kDataTypeOption, chip);
            a.SetDdfValue(SizeIndex(0), size[area], chip);
            a.SetDdfValue(FlashIndex(0), flash, chip);
            a.SetDdfValue(ChipIndex(0), addr[area], chip);
            a.SetDdfValue(ShiftIndex(0), addrShift & 0xFF, chip);
            a.SetSetting(kSetOptionFlash, flash, chip);
            a.SetSetting(kSetOptionSize, size[area], chip);
        }
        flash += size[area];
        ++slot;
    }
    a.SetDdfData(kBlankValues, blanks.data(), static_cast<int>(blanks.size()), chip);
    a.SetDdfValue(DdfField("DataStartAddr"), kFlashStart, chip);
    const std::uint32_t total = flash - kFlashStart + 2;
    a.SetDdfValue(kDataSize, total, chip);
    a.SetSetting(kSetTotalDataSize, total, chip);
    return kOk;
}

void CLathomApp::SetFuncMapBit(bool on, unsigned chip) {
    const std::uint32_t bodyType = m_area.GetSetting(kSetBodyType, chip);
    if (bodyType > 2 && bodyType != 12 && bodyType != 14)
        return;
    const std::uint32_t v = m_area.GetDdfValue(kFuncMap, chip);
    m_area.SetDdfValue(kFuncMap, on ? (v | 1) : (v & ~1u), chip);
}

int CLathomApp::FinishAreas(const WORD* optionData, ULONG optionLen, int progMode, int noWriterType,
                            ULONG writerType, ULONG packIndex, unsigned chip) {
    CAreaInfo& a = m_area;
    // Callers pass the flag and the type together; the type decides.
    assert((noWriterType != 0) == writer::ModelOf(writerType).voiceInRomImage);
    (void)noWriterType;

    // Fit the voice and option images into the writer's flash: find their slots, place
    // them, and on writers whose flash ends early cut the voice to the room left.
    int optionSlot = 0, voiceSlot = 0;
    for (unsigned slot = 1; slot <= 4; ++slot) {
        const BYTE rom = RomTypeOf(static_cast<BYTE>(a.GetDdfValue(DataTypeIndex(slot), chip)), false);
        if (rom == 2 && !optionSlot)
            optionSlot = static_cast<int>(slot);
        if (rom == 4 && !voiceSlot)
            voiceSlot = static_cast<int>(slot);
    }
    std::int64_t voiceFlash = a.GetSetting(kSetVoiceFlash, chip);
    std::int64_t voiceSize = a.GetSetting(kSetVoiceSize, chip);
    std::int64_t optionFlash = a.GetSetting(kSetOptionFlash, chip);
    std::int64_t total = a.GetSetting(kSetTotalDataSize, chip);
    if (writer::ModelOf(writerType).voiceInRomImage) {
        if (voiceSlot) {
            const std::int64_t optionSize = a.GetSetting(kSetOptionSize, chip);
            const std::int64_t optionPart =
                optionSize == 0 ? 0 : RoundUp(static_cast<std::uint32_t>(2 * optionSize - 2), 256);
            // Computed signed: a voice that starts too high leaves no room at all.
            const std::int64_t room = std::int64_t{writer::kOstrelFlashEnd} - voiceFlash - optionPart;
            if (room < 0)
                return kBufferNotEnough;
            const std::int64_t limit = room / 256 * 256;
            const std::int64_t newSize = std::min(voiceSize, limit);
            optionFlash += newSize - voiceSize;
            total += newSize - voiceSize;
            voiceSize = newSize;
        }
    } else {
        voiceFlash = 0;
        optionFlash -= voiceSize;
    }
    if (voiceSlot) {
        a.SetDdfValue(FlashIndex(static_cast<unsigned>(voiceSlot)), static_cast<std::uint32_t>(voiceFlash),
                      chip);
        a.SetDdfValue(SizeIndex(static_cast<unsigned>(voiceSlot)), static_cast<std::uint32_t>(voiceSize),
                      chip);
    }
    if (optionSlot) {
        a.SetDdfValue(FlashIndex(static_cast<unsigned>(optionSlot)), static_cast<std::uint32_t>(optionFlash),
                      chip);
        a.SetDdfValue(FlashIndex(0), static_cast<std::uint32_t>(optionFlash), chip);
    }
    a.SetDdfValue(kDataSize, static_cast<std::uint32_t>(total), chip);

    // The power-on list, encoded only now because its serial patterns depend on the
    // programming mode the caller chose.
    int mode = 0;
    if (a.GetSetting(kSetPowerOnKey, chip) == 4)
        mode = progMode != 0 ? 1 : 2;
    if (const int code = ParsePowerOn(a.GetText(kTextPowerOn, chip), mode, chip); code != kOk)
        return code;

    // Bit 0 of the function map tells the writer which programming mode the caller
    // chose, for the body types that have two.
    SetFuncMapBit(progMode != 0, chip);

    // Check and ignore maps, built afresh against this option image: masks left
    // from an earlier image must not hide bits that this one needs verified.
    if (const int code = BuildCheckIgnoreMaps(a, optionData, optionLen, chip); code != kOk)
        return code;
    const WORD optionLen16 = static_cast<WORD>(optionLen);

    // Size fields, once the variable fields have their final lengths.
    a.SetDdfValue(kDDSize, a.GetAreaSize(1, 0, chip), chip);
    a.SetDdfValue(kPowerOnCmdPtr, a.GetDdfOffset(kCommandSize, chip), chip);

    // RC data from the option words: the calibration depends on the oscillator and
    // frequency the options select, so it is built last.
    const std::uint32_t hasRc = a.GetSetting(kSetHasRc, chip);
    m_rc.hircCode = static_cast<int>(hasRc);
    m_rc.mircCode = 0;
    if (hasRc != 0) {
        int code = BuildRCData(optionData, optionLen16, writerType, chip);
        if (code == kOk)
            code = BuildMIRCData(optionData, optionLen16, writerType, chip);
        if (code != kOk)
            return code;
    }

    // The package the user selected, for the body chip only.
    if (chip == 0)
        SetSelectedPackOffset(a, packIndex);
    return kOk;
}

} // namespace lathom
