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
    for (const std::size_t checkSum : kRcGroupCheckSum) {
        const std::size_t begin = RcOffset(first), end = RcOffset(checkSum) + 2;
        if (!CheckSumHolds(chipArea.subspan(begin, end - begin)))
            return false;
        first = checkSum + 1;
    }
    return true;
}

} // namespace lathom
