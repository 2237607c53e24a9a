/*
 * Derives the Code Edit dialog's tabs and the hex editor's settings for each tab from a
 * CodeEditInput. TabList keeps the areas that have bytes in a fixed order (code, option, data,
 * voice), TabCaption names each one, and SetupFor builds its TabSettings. For the code tab,
 * SetupFor also calls BootLoaderBytes for the boot-loader word offset and PartialLockRanges for
 * the locked words. No state is kept; every result comes from the arguments alone.
 */
#include "tessaro/settings/ModifyCodeModel.h"

#include "common/ByteOrder.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/RangeList.h"

#include <algorithm>
#include <cstdio>

namespace codeedit {
namespace {

constexpr std::size_t kOptionShort = 32;
constexpr std::size_t kOptionExact = 128;

} // namespace

std::vector<TabKind> TabList(const CodeEditInput& in) {
    std::vector<TabKind> tabs;
    if (in.lenCode != 0)
        tabs.push_back(kTabCode);
    // The option tab needs both a non-empty option area and the switch that offers it.
    if (in.lenOption != 0 && in.showOptionTab != 0)
        tabs.push_back(kTabOption);
    if (in.lenData != 0)
        tabs.push_back(kTabData);
    if (in.lenVoice != 0)
        tabs.push_back(kTabVoice);
    return tabs;
}

std::string TabCaption(TabKind kind, const CodeEditInput& in) {
    switch (kind) {
    case kTabCode:
        return "Code";
    case kTabOption:
        return "Option";
    case kTabData:
        return in.emulated ? "Emulated EEPROM" : "Data";
    case kTabVoice:
        return in.ic != nullptr && in.ic->bHasMXICFlash ? "Data" : "Voice";
    default:
        return {};
    }
}

DWORD BootLoaderBytes(const CodeEditInput& in) {
    // Only the boot-loader test value 2 reserves bytes. In that case, when ISP data are not in
    // use, BTP types 0x65 and 0x66 take 1024 bytes and 0x71 and 0x72 take 2048; any other type
    // keeps wBLSize.
    if (in.flashType7 != 2)
        return 0;
    DWORD bytes = in.wBLSize;
    if (in.bISP == 0) {
        if (in.btpType == 0x65 || in.btpType == 0x66)
            bytes = 1024;
        else if (in.btpType == 0x71 || in.btpType == 0x72)
            bytes = 2048;
    }
    return bytes;
}

std::vector<LockRange> PartialLockRanges(const _stBODYINFO& ic, std::span<const BYTE> lockMap,
                                         std::span<const BYTE> option) {
    std::vector<LockRange> ranges;
    const _stPARTIALLOCKARY* list = ic.pPartialLockAry;
    // With no lock list on the IC, or an empty map, there are no ranges.
    if (list == nullptr || list->pPartialLock == nullptr || lockMap.empty())
        return ranges;
    for (DWORD i = 0; i < list->dwCount; ++i) {
        const _stPARTIALLOCK& pl = list->pPartialLock[i];
        // The map word of this lock byte; families 19 and 20 count from word 32, and
        // nothing past the map is ever read.
        const auto word = smart::lockWordIndex(ic, pl.byAddrOffset, lockMap.size());
        // A lock byte outside the map, or a bit above 15 of a 16-bit word, is skipped.
        if (!word || pl.byBit >= 16)
            continue;
        const WORD value = quillon::Le16(&lockMap[2 * *word]);
        // The writer's map names every group it can lock; the chip locks only those
        // whose lock bit the image's option word sets. Hiding the rest would leave the
        // user editing words shown as locked that nobody locks.
        const std::size_t at = std::size_t{pl.byAddrOffset} * 2;
        // The option word is read little-endian at twice the lock byte's offset; an offset past
        // the option image counts as not set. For example, offset 3 and bit 5 test bit 5 of option
        // bytes 6 and 7.
        const bool set = at + 1 < option.size() && ((quillon::Le16(&option[at]) >> pl.byBit) & 1) != 0;
        // Pages are 256 words long, so first page 2 and last page 3 give words 512 to 1023.
        if (((value >> pl.byBit) & 1) != 0 && set)
            ranges.push_back({static_cast<unsigned>(pl.dwFirstPage * 256),
                              static_cast<unsigned>(pl.dwLastPage * 256 + 255)});
    }
    return ranges;
}

TabSettings SetupFor(TabKind kind, const CodeEditInput& in,
                     const std::function<std::string(const std::string&)>& translateFormat) {
    TabSettings s;
    s.kind = kind;
    // Without an IC the data are always shown plain.
    s.encoded = in.ic != nullptr && (in.ic->bHideCode != 0 || in.encodedFile != 0);
    switch (kind) {
    case kTabCode: {
        s.bytesPerWord = 2;
        s.addressDigits = 4;
        s.fixedFont = true;
        // A boot loader larger than the area leaves nothing to show, never a wrapped length.
        const DWORD boot = in.flashType7 == 2 ? in.wBLSize : 0;
        // For example, 4096 code bytes with a 1024-byte boot loader show 3072. The length
        // subtracts wBLSize, while blWords comes from BootLoaderBytes, which can differ for the
        // BTP types.
        s.length = in.lenCode > boot ? in.lenCode - boot : 0;
        s.blWords = static_cast<std::uint16_t>(BootLoaderBytes(in) / 2);
        if (in.ic != nullptr && in.ic->byPROMWidth < 16) {
            const unsigned w = in.ic->byPROMWidth;
            // A width of 12 gives a cap of 0xFFF (4095) and a warning that names 12 bits and FFF;
            // widths of 16 or more keep 0xFFFF and no warning.
            s.maskMax = static_cast<std::uint16_t>((1u << w) - 1);
            const std::string format =
                translateFormat ? translateFormat(kTextWidthWarning) : kTextWidthWarning;
            char buf[256];
            // The format may come translated; a text longer than the buffer is cut at 255
            // characters.
            std::snprintf(buf, sizeof buf, format.c_str(), static_cast<int>(w),
                          static_cast<unsigned>(s.maskMax));
            s.warning = buf;
        }
        if (in.ic != nullptr)
            s.lockRanges = PartialLockRanges(*in.ic, in.lockMap, in.option);
        break;
    }
    case kTabOption:
        s.bytesPerWord = 2;
        s.addressDigits = 4;
        // Never more than the area holds: a short option area is shown whole.
        s.length = in.optSwitch != 0              ? in.lenOption
                   : in.lenOption == kOptionExact ? kOptionExact
                                                  : std::min(kOptionShort, in.lenOption);
        break;
    case kTabData:
        // An emulated EEPROM shows 2-byte words with 4 address digits; a plain data area shows
        // single bytes with 6.
        s.bytesPerWord = in.emulated ? 2 : 1;
        s.addressDigits = in.emulated ? 4 : 6;
        s.showAscii = true;
        s.fixedFont = true;
        s.blackOnWhiteText = true;
        s.length = in.lenData;
        break;
    case kTabVoice:
        s.bytesPerWord = 1;
        s.addressDigits = 6;
        s.showAscii = true;
        s.blackOnWhiteText = true;
        s.length = in.lenVoice;
        break;
    default:
        // kTabEnd or an unknown kind gets no address column and a length of 0.
        s.showAddress = false;
        break;
    }
    return s;
}

} // namespace codeedit
