/*
 * Lays out the balloon from its measured text and optional icon. The body is the content plus
 * margins on each side. The window adds the tail's height below the body, and the tip sits near
 * the bottom-right corner. The clip region joins the rounded body's polygon with a triangular
 * tail.
 */
#include "tessaro/core/controls/BalloonGeometry.h"

#include <QPainterPath>
#include <QPolygon>

#include <algorithm>

namespace tessaro {

// Example: with w = 100 and h = 40 the window is 100x65 and the tip is at (88,55). Origin
// (500,300) then gives a top-left of (412,245), and 412+88 = 500, 245+55 = 300.
QPoint BalloonGeometry::TopLeftFor(QPoint origin) const {
    return {origin.x() - window.width() + kMarginX, origin.y() - window.height() + kMarginY};
}

BalloonGeometry ComputeBalloonGeometry(QSize textSize, QSize iconSize) {
    using G = BalloonGeometry;
    const bool hasIcon = !iconSize.isEmpty();
    int w = std::max(0, textSize.width()) + 2 * G::kMarginX;
    int h = std::max(0, textSize.height()) + 2 * G::kMarginY;
    if (hasIcon) {
        w += iconSize.width() + G::kIconGap;
        // A tall icon sets the body height on its own, with no margins added to it.
        h = std::max(h, iconSize.height());
    }

    G g;
    g.body = {w, h};
    g.window = {w, h + G::kTailHeight};
    g.tip = {w - G::kMarginX, h + G::kTailHeight - G::kMarginY};
    g.iconPos = {G::kMarginX, G::kMarginY};
    g.textPos = {G::kMarginX + (hasIcon ? iconSize.width() + G::kIconGap : 0), G::kMarginY};

    QPainterPath body;
    // addRoundedRect takes radii, hence half of each corner-ellipse size.
    body.addRoundedRect(QRectF(0, 0, w, h), G::kCornerWidth / 2.0, G::kCornerHeight / 2.0);
    // The tail's base lies inside the body on the line h - kMarginY, from x = w - 12 to x = w -
    // 37, and its apex is the tip below the body.
    const QPolygon tail({QPoint(w - G::kMarginX, h - G::kMarginY), g.tip,
                         QPoint(w - G::kMarginX - G::kTailWidth, h - G::kMarginY)});
    g.region = QRegion(body.toFillPolygon().toPolygon()).united(QRegion(tail));
    return g;
}

} // namespace tessaro
