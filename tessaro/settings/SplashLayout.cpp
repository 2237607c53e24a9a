/*
 * Holds the splash window's geometry and bar value without a window. A single atomic progress
 * height is shared by every window laid out after it is set. Window centres the picture plus its
 * bar strip on the screen. SplashProgress reports whether each change needs a repaint.
 */
#include "tessaro/settings/SplashLayout.h"

#include <atomic>

namespace tessaro {

namespace {
std::atomic<int> g_progressHeight{SplashLayout::kDefaultProgressHeight};
}

void SplashLayout::SetProgressHeight(int height) {
    // A negative height becomes 0.
    g_progressHeight.store(height < 0 ? 0 : height);
}

int SplashLayout::ProgressHeight() {
    return g_progressHeight.load();
}

SplashLayout::Rect SplashLayout::Window(int pictureWidth, int pictureHeight, int screenWidth,
                                        int screenHeight) {
    // A 400×300 picture with a 17-pixel bar on a 1920×1080 screen gives a 317-pixel-high window at
    // (760, 381).
    const int height = pictureHeight + ProgressHeight();
    return {(screenWidth - pictureWidth) / 2, (screenHeight - height) / 2, pictureWidth, height};
}

SplashLayout::Rect SplashLayout::Bar(int pictureWidth, int pictureHeight) {
    return {0, pictureHeight, pictureWidth, ProgressHeight()};
}

bool SplashProgress::SetPos(int pos) {
    if (pos == m_value || pos < m_lower || pos > m_upper) {
        return false;
    }
    m_value = pos;
    return true;
}

bool SplashProgress::SetRange(int lower, int upper) {
    // Values are cut to signed 16 bits, so 70000 becomes 4464 and 65535 becomes -1.
    lower = SplashLayout::Range16(lower);
    upper = SplashLayout::Range16(upper);
    if (upper < lower) {
        upper = lower;
    }
    if (lower == m_lower && upper == m_upper) {
        return false;
    }
    m_lower = lower;
    m_upper = upper;
    if (m_value < lower || m_value > upper) {
        // lower - 1 marks the bar as empty.
        m_value = lower - 1;
    }
    return true;
}

} // namespace tessaro
