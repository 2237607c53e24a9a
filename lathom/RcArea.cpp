/*
 * Finishes a chip's RC area by writing the group lengths, the RC data count and the has-RC-data
 * setting, and checks a chip's RC bytes by summing each group in turn.
 */
#include "lathom/RcArea.h"

namespace lathom {

using namespace layout;

void MarkRcDataBuilt(CAreaInfo& area, unsigned chip) {
    RcFields rc(area, chip);
    rc.Set(RcField("Length"), RcGroupSize(0));
    rc.SetSetting(kSetHasRcData, 1);
    // The MIRC group length goes to the body's table whichever chip is built.
    if (area.HasChip(0))
        area.SetRcValue(RcField("MIRCLength"), RcGroupSize(5), 0);
    rc.Set(RcField("NewFormatSize"), RcGroupSize(1));
    rc.Set(RcField("RCDataCount"), area.HasChip(1) ? 1 : 0);
}

bool RcGroupSumsValid(std::span<const std::uint8_t> chipArea) {
    // Any other length fails before a group is read.
    if (chipArea.size() != kRcChipSize)
        return false;
    std::size_t begin = 0;
    for (std::size_t g = 0; g < kRcGroupCount; ++g) {
        if (!CheckSumHolds(chipArea.subspan(begin, RcGroupSize(g))))
            return false;
        begin += RcGroupSize(g);
    }
    return true;
}

} // namespace lathom
