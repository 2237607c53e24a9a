/*
 * Draws a schematic package picture from a package name alone. The leading digits of the name give
 * the pin count, substrings of the upper-cased name choose a family, and the family's drawing
 * sizes its body and pins from that count. For example, "28 DIP" gives 28 pins, the dual family
 * and through-hole pins.
 */
#include "tessaro/qtview/PackagePicture.h"

#include "common/DriverText.h"
#include "platform/nocase.h"

#include <QPainter>

#include <algorithm>

namespace qtview {

namespace {

constexpr int kSize = 190;

enum class Family { Dual, Quad, Small, Adapter };

// The ICP prefix is tested first, so such a name is an adapter even when it also contains QFP; a
// name matching none of the substrings is drawn dual.
Family FamilyOf(const std::string& upper) {
    if (upper.rfind("ICP", 0) == 0)
        return Family::Adapter;
    if (upper.find("QFN") != std::string::npos || upper.find("QFP") != std::string::npos)
        return Family::Quad;
    if (upper.find("SOT") != std::string::npos || upper.find("DFN") != std::string::npos)
        return Family::Small;
    return Family::Dual;
}

void DrawDual(QPainter& p, int pins, bool throughHole) {
    // At least one pin per side, so a count of 0 or 1 still draws a pair.
    const int perSide = std::max(pins / 2, 1);
    const int bodyW = throughHole ? 70 : 56;
    // Grows by 9 pixels per pin pair and stops at 150: 28 pins give 14 per side and 14 + 126 =
    // 140; 40 pins would give 194 and are drawn at 150.
    const int bodyH = std::min(150, 14 + perSide * 9);
    const QRect body((kSize - bodyW) / 2, (kSize - bodyH) / 2, bodyW, bodyH);
    // For the 140-pixel body, (140 - 10) / 14 = 9 pixels between pins; each pin is half that high,
    // but at least 2.
    const int pitch = (bodyH - 10) / perSide;
    const int len = throughHole ? 14 : 10;
    p.setBrush(QColor(190, 190, 190));
    for (int k = 0; k < perSide; ++k) {
        const int y = body.top() + 6 + k * pitch;
        p.drawRect(body.left() - len, y, len, std::max(pitch / 2, 2));
        p.drawRect(body.right() + 1, y, len, std::max(pitch / 2, 2));
    }
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(body);
    p.setBrush(Qt::white);
    p.drawEllipse(body.left() + 6, body.top() + 6, 8, 8);
}

void DrawQuad(QPainter& p, int pins) {
    // A 48-pin quad has 12 per side, a body of 30 + 84 = 114 pixels (capped at 120) and a pitch of
    // (114 - 10) / 12 = 8.
    const int perSide = std::max(pins / 4, 1);
    const int bodyS = std::min(120, 30 + perSide * 7);
    const QRect body((kSize - bodyS) / 2, (kSize - bodyS) / 2, bodyS, bodyS);
    const int pitch = (bodyS - 10) / perSide;
    p.setBrush(QColor(190, 190, 190));
    for (int k = 0; k < perSide; ++k) {
        const int o = 6 + k * pitch;
        const int w = std::max(pitch / 2, 2);
        p.drawRect(body.left() - 10, body.top() + o, 10, w);
        p.drawRect(body.right() + 1, body.top() + o, 10, w);
        p.drawRect(body.left() + o, body.top() - 10, w, 10);
        p.drawRect(body.left() + o, body.bottom() + 1, w, 10);
    }
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(body);
    p.setBrush(Qt::white);
    p.drawEllipse(body.left() + 6, body.top() + 6, 8, 8);
}

void DrawAdapter(QPainter& p, const std::string& name) {
    // The adapter's board, its ribbon to the target and the target header.
    p.setBrush(QColor(30, 110, 60));
    p.drawRoundedRect(20, 20, 150, 70, 6, 6);
    p.setBrush(QColor(230, 230, 230));
    for (int k = 0; k < 5; ++k)
        p.drawRect(40 + k * 24, 100, 14, 40);
    p.setBrush(QColor(20, 20, 20));
    p.drawRect(35, 145, 120, 22);
    p.setPen(Qt::white);
    p.drawText(QRect(20, 20, 150, 70), Qt::AlignCenter,
               QString::fromStdString(name.substr(0, name.find(' '))));
    p.setPen(Qt::black);
}

} // namespace

QPixmap PackagePicture(const std::string& name) {
    QPixmap pix(kSize, kSize);
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    const std::string upper = drivertext::ToUpper(name);
    int pins = 0;
    // Digits are read only up to the first non-digit; a name not starting with a digit gives 0
    // pins.
    for (char c : upper) {
        if (c < '0' || c > '9')
            break;
        pins = pins * 10 + (c - '0');
    }
    switch (FamilyOf(upper)) {
    case Family::Adapter:
        DrawAdapter(p, name);
        break;
    case Family::Quad:
        DrawQuad(p, pins);
        break;
    case Family::Small:
        // Small packages are drawn as surface-mount duals with at least 6 pins.
        DrawDual(p, std::max(pins, 6), false);
        break;
    case Family::Dual:
        // A name containing DIP gets the wider through-hole body and longer pins.
        DrawDual(p, pins, upper.find("DIP") != std::string::npos);
        break;
    }
    return pix;
}

} // namespace qtview
