// Scrolling of the option table without its widgets: the ranges of the parent's
// two scroll bars after layout, and where a scroll request leaves the view.
#pragma once

namespace option_scroll {

inline constexpr int kRowHeight = 30;    // pixels between rows
inline constexpr int kColumnStep = 100;  // pixels per horizontal step
inline constexpr int kVerticalPage = 12; // rows per vertical page
inline constexpr int kHorizontalPage = 5;
// Rows the table shows at a time.
inline constexpr int kVisibleRows = 11;
// Positions short of each bar's maximum where scrolling stops: at the far end of
// the vertical bar the last row is the bottom one of the rows shown.
inline constexpr int kVerticalKeep = kVisibleRows - 1;
inline constexpr int kHorizontalKeep = 4;

struct Range {
    bool enabled = false;
    int max = 0;
    int page = 0;
};

// The vertical bar: off while the last row's bottom lies inside the client area,
// else one position per row.
Range VerticalRange(int lastRowBottom, int clientBottom, int rows);
// The horizontal bar: off while the widest drop-down list's right edge lies inside
// the client area, else one position per 100 pixels of that edge.
Range HorizontalRange(int widestRight, int clientRight);

enum class Step { LineBack, LineForward, PageBack, PageForward, Thumb };

// The new position after `step` from `current` (`thumb` for Thumb), kept within 0
// and the range's maximum less the part that stays visible, never below 0 when
// there are fewer rows or steps than that.
int Scroll(Step step, int current, int thumb, const Range& range, int keep);

} // namespace option_scroll
