// The balloon's shape from the size of its text and icon: the region of the
// rounded body and its tail, the window size and where the window goes so that
// the tail's tip lands on the point the balloon explains.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

namespace tessaro {

struct BalloonGeometry {
    static constexpr int kMarginX = 12;
    static constexpr int kMarginY = 10;
    static constexpr int kCornerWidth = 12; // of the corner ellipse
    static constexpr int kCornerHeight = 10;
    static constexpr int kIconGap = 5;
    static constexpr int kTailHeight = 25;
    static constexpr int kTailWidth = 25;

    QSize body;     // w x h: the rounded rectangle
    QSize window;   // w x (h + 25)
    QPoint tip;     // the tail's tip in window coordinates
    QRegion region; // the body and the tail
    QPoint textPos; // top-left of the text
    QPoint iconPos; // top-left of the icon

    // The window's top-left corner that puts the tip on `origin` (screen point).
    QPoint TopLeftFor(QPoint origin) const;
};

// `textSize`: the measured text; `iconSize`: empty when there is no icon.
BalloonGeometry ComputeBalloonGeometry(QSize textSize, QSize iconSize);

} // namespace tessaro
