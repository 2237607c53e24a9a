#include "lathom/RcArea.h"

namespace lathom {

using namespace layout;

void MarkRcDataBuilt(CAreaInfo& area, unsigned chip) {
    RcFields rc(area, chip);
    rc.Set(RcField("Length"), RcOffset(RcField("CheckSum")) + 2);
    rc.SetSetting(kSetHasRcData, 1);
    // The MIRC group length goes to the body's table whichever chip is built.
    if (area.HasChip(0))
        area.SetRcValue(RcField("MIRCLength"), kRcChipSize - RcOffset(RcField("MIRCLength")), 0);
    rc.Set(RcField("NewFormatSize"), RcOffset(RcField("CheckSum2")) + 2 - RcOffset(RcField("NewFormatTag")));
    rc.Set(RcField("RCDataCount"), area.HasChip(1) ? 1 : 0);
}

bool RcGroupSumsValid(std::span<const std::uint8_t> chipArea) {
    if (chipArea.size() != kRcChipSize)
        return false;
    std::size_t first = 0;
    for (const std::size_t cs : kRcGroupCheckSum) {
        std::uint32_t sum = 0;
        for (std::size_t i = RcOffset(first); i < RcOffset(cs); ++i)
            sum += chipArea[i];
        const std::size_t at = RcOffset(cs);
        sum += chipArea[at] | (chipArea[at + 1] << 8);
        if ((sum & 0xFFFF) != 0)
            return false;
        first = cs + 1;
    }
    return true;
}

} // namespace lathom
