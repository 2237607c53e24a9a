// A window's picture as the X server holds it (see xclient.h).
#include "tests/support/xclient.h"

#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xclient {

// Reads the window at its current size with XGetImage and copies each pixel into an RGB32 QImage;
// a null display or an unreadable window gives a null image.
QImage Grab(Display* d, WindowId window) {
    XWindowAttributes attributes{};
    if (d == nullptr || XGetWindowAttributes(d, window, &attributes) == 0) {
        return {};
    }
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    QImage out(image->width, image->height, QImage::Format_RGB32);
    for (int y = 0; y < image->height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The fixed shifts take red from bits 16–23, green from 8–15 and blue from 0–7: the
            // pixel 0x336699 becomes qRgb(0x33, 0x66, 0x99).
            line[x] = qRgb(static_cast<int>((pixel & image->red_mask) >> 16),
                           static_cast<int>((pixel & image->green_mask) >> 8),
                           static_cast<int>(pixel & image->blue_mask));
        }
    }
    // The QImage holds its own copy of the pixels, so the XImage can be freed here.
    XDestroyImage(image);
    return out;
}

} // namespace xclient
