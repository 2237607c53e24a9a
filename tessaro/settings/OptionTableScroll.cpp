/*
 * Computes the scroll bars' ranges from the laid-out table and clamps each scroll request to the
 * positions that keep the table's far end in view.
 */
#include "tessaro/settings/OptionTableScroll.h"

#include <algorithm>

namespace option_scroll {

Range VerticalRange(int lastRowBottom, int clientBottom, int rows) {
    if (lastRowBottom <= clientBottom || rows <= 0)
        return {};
    return {.enabled = true, .max = rows - 1, .page = kVerticalPage};
}

Range HorizontalRange(int widestRight, int clientRight) {
    if (widestRight <= clientRight || widestRight <= 0)
        return {};
    // Example: an edge at 300 pixels gives maximum 2, at 350 gives 3.
    const int max =
        widestRight % kColumnStep == 0 ? widestRight / kColumnStep - 1 : widestRight / kColumnStep;
    return {.enabled = true, .max = max, .page = kHorizontalPage};
}

int Scroll(Step step, int current, int thumb, const Range& range, int keep) {
    int pos = current;
    switch (step) {
    case Step::LineBack:
        pos -= 1;
        break;
    case Step::LineForward:
        pos += 1;
        break;
    case Step::PageBack:
        pos -= range.page;
        break;
    case Step::PageForward:
        pos += range.page;
        break;
    case Step::Thumb:
        pos = thumb;
        break;
    }
    // With fewer rows than stay visible the far limit would be negative.
    const int limit = std::max(0, range.max - keep);
    return std::clamp(pos, 0, limit);
}

} // namespace option_scroll
