// The option table's scroll bars: when they are on, their ranges, and positions
// that stay inside them also with few rows.
#include "tessaro/settings/OptionTableScroll.h"

#include <gtest/gtest.h>

namespace {

using namespace option_scroll;

TEST(OptionScroll, Ranges) {
    // Content as tall as the view needs no bar; with 20 rows the vertical max is the last row
    // index, 19, with a page of 12.
    EXPECT_FALSE(VerticalRange(300, 300, 10).enabled);
    const Range v = VerticalRange(610, 300, 20);
    EXPECT_TRUE(v.enabled);
    EXPECT_EQ(v.max, 19);
    EXPECT_EQ(v.page, 12);

    EXPECT_FALSE(HorizontalRange(480, 500).enabled);
    struct Case {
        int right, max;
    };
    // One pixel past 600 already raises max from 5 to 6 while 699 still gives 6; the page stays 5
    // throughout.
    for (const Case c : {Case{600, 5}, Case{601, 6}, Case{699, 6}, Case{1000, 9}}) {
        const Range h = HorizontalRange(c.right, 500);
        EXPECT_TRUE(h.enabled) << c.right;
        EXPECT_EQ(h.max, c.max) << c.right;
        EXPECT_EQ(h.page, 5);
    }
}

TEST(OptionScroll, PositionsStayInRange) {
    const Range twenty{.enabled = true, .max = 19, .page = 12};
    const Range few{.enabled = true, .max = 5, .page = 12}; // fewer rows than stay visible
    const Range wide{.enabled = true, .max = 9, .page = 5};
    struct Case {
        const char* label;
        Step step;
        int current, thumb;
        Range range;
        int keep, expected;
    };
    // With twenty and kVerticalKeep the highest reachable position is 9, not max 19: a line
    // forward at 9, a page forward from 0 and a thumb at 19 all end at 9. In few, max 5 is below
    // the page of 12, so every step stays at 0, and a horizontal max of 2 likewise leaves no room
    // to move.
    const Case cases[] = {
        {"line forward", Step::LineForward, 3, 0, twenty, kVerticalKeep, 4},
        {"line forward at the end", Step::LineForward, 9, 0, twenty, kVerticalKeep, 9},
        {"line back at the top", Step::LineBack, 0, 0, twenty, kVerticalKeep, 0},
        {"page forward", Step::PageForward, 0, 0, twenty, kVerticalKeep, 9},
        {"page back", Step::PageBack, 9, 0, twenty, kVerticalKeep, 0},
        {"thumb", Step::Thumb, 0, 5, twenty, kVerticalKeep, 5},
        {"thumb past the end", Step::Thumb, 0, 19, twenty, kVerticalKeep, 9},
        {"few rows, line forward", Step::LineForward, 0, 0, few, kVerticalKeep, 0},
        {"few rows, page forward", Step::PageForward, 0, 0, few, kVerticalKeep, 0},
        {"few rows, thumb", Step::Thumb, 0, 4, few, kVerticalKeep, 0},
        {"horizontal page", Step::PageForward, 0, 0, wide, kHorizontalKeep, 5},
        {"horizontal narrow", Step::LineForward, 0, 0, Range{true, 2, 5}, kHorizontalKeep, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Scroll(c.step, c.current, c.thumb, c.range, c.keep), c.expected) << c.label;
}

} // namespace
