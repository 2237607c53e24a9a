/*
 * Draws the application's four pictures in code with QPainter. LoadBitmapResource maps an id to
 * one drawing function, which paints a fresh QImage on each call, so nothing is cached. The splash
 * layers a vertical gradient, board traces, a radial glow and a labelled chip under its title
 * texts. The logo is a ring beside a word, and Mark draws the tick or the cross.
 */
#include "tessaro/resources/Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace tessaro {

namespace {

// A chip with its pins, the product's emblem.
void DrawChip(QPainter& p, const QRectF& body, const QColor& pins, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(pins);
    const int count = 6;
    // The body is split into six equal slots, and each pin starts 0.3 of a slot in and is 0.4
    // wide, so it sits centred. A 100-wide body gives slots of about 16.7 and a first pin at
    // left+5, 6.7 wide and 8 high, above the top and below the bottom.
    const qreal step = body.width() / count;
    for (int i = 0; i < count; ++i) {
        const qreal x = body.left() + step * (i + 0.3);
        p.drawRect(QRectF(x, body.top() - 8, step * 0.4, 8));
        p.drawRect(QRectF(x, body.bottom(), step * 0.4, 8));
    }
    p.setBrush(fill);
    p.drawRoundedRect(body, 4, 4);
    p.setBrush(pins);
    p.drawEllipse(QPointF(body.left() + 10, body.top() + 10), 3, 3);
}

QImage Splash() {
    // There is no alpha channel, and the gradient fill below covers every pixel, so the unset
    // image data never shows.
    QImage image(400, 228, QImage::Format_RGB888);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 228);
    sky.setColorAt(0, QColor(0x12, 0x2B, 0x52));
    sky.setColorAt(1, QColor(0x06, 0x10, 0x24));
    p.fillRect(image.rect(), sky);
    // Faint traces of a board.
    p.setPen(QPen(QColor(0x2E, 0x5C, 0x96, 110), 2));
    for (int i = 0; i < 7; ++i) {
        // Seven traces run at y 30, 56, ... 186, each bending 30 down from x 250+12i. The last
        // bends from (322, 186) to (352, 216).
        const int y = 30 + i * 26;
        QPainterPath trace(QPointF(0, y));
        trace.lineTo(250 + i * 12, y);
        trace.lineTo(280 + i * 12, y + 30);
        trace.lineTo(400, y + 30);
        p.drawPath(trace);
    }
    // Centred on (300, 96), the middle of the chip body at (250, 60) sized 100 by 72, and fading
    // from alpha 90 to nothing over 110 px.
    QRadialGradient glow(QPointF(300, 96), 110);
    glow.setColorAt(0, QColor(0x4F, 0xB3, 0xFF, 90));
    glow.setColorAt(1, QColor(0x4F, 0xB3, 0xFF, 0));
    p.fillRect(image.rect(), glow);
    DrawChip(p, QRectF(250, 60, 100, 72), QColor(0xC9, 0xD6, 0xE3), QColor(0x1B, 0x1F, 0x27));
    p.setPen(QColor(0x7F, 0xD0, 0xFF));
    QFont chipFont("DejaVu Sans Mono", 11, QFont::Bold);
    p.setFont(chipFont);
    p.drawText(QRectF(250, 60, 100, 72), Qt::AlignCenter, "QZ20M8");

    p.setPen(Qt::white);
    QFont title("DejaVu Sans", 34, QFont::Bold);
    p.setFont(title);
    p.drawText(QPointF(24, 100), "Quillon");
    QFont sub("DejaVu Sans", 11);
    p.setFont(sub);
    p.setPen(QColor(0xB8, 0xCC, 0xE4));
    p.drawText(QPointF(26, 126), "USB device programmer software");
    p.setPen(QColor(0x8A, 0x9C, 0xB4));
    QFont small("DejaVu Sans", 8);
    p.setFont(small);
    p.drawText(QPointF(26, 206), "Orvane Inc.   Loading the IC list ...");
    return image;
}

QImage Logo() {
    QImage image(112, 32, QImage::Format_RGB888);
    // QImage leaves new pixel data unset, and this drawing does not cover the whole image.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD0, 0x30, 0x30));
    // Both discs centre on (15, 16), so the white one cuts a 12 px hole in the 24 px red disc,
    // leaving a ring.
    p.drawEllipse(QRectF(3, 4, 24, 24));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(9, 10, 12, 12));
    p.setPen(QColor(0x20, 0x30, 0x60));
    QFont font("DejaVu Sans", 12, QFont::Bold);
    font.setPixelSize(15);
    p.setFont(font);
    p.drawText(QRectF(31, 0, 80, 32), Qt::AlignVCenter | Qt::AlignLeft, "ORVANE");
    return image;
}

// A red cross or a green tick on a transparent 16 by 16 square.
QImage Mark(bool tick) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tick ? QColor(0x1E, 0x9E, 0x3A) : QColor(0xD0, 0x21, 0x21), 2.6, Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    if (tick) {
        const QPointF stroke[] = {{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}};
        p.drawPolyline(stroke, 3);
    } else {
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    }
    return image;
}

} // namespace

QImage LoadBitmapResource(int id) {
    switch (id) {
    case IDB_SPLASH:
        return Splash();
    case IDB_LOGO:
        return Logo();
    case IDB_CROSS:
        return Mark(false);
    case IDB_TICK:
        return Mark(true);
    default:
        return {};
    }
}

} // namespace tessaro
