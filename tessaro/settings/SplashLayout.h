// The splash window's rules without a window: the height of its progress bar for
// windows made later, where the window goes (centred on the screen) and the
// strip below the picture that the bar covers.
#pragma once

namespace tessaro {

class SplashLayout {
public:
    static constexpr int kSplashBitmap = 317;
    static constexpr int kDefaultProgressHeight = 17;
    static constexpr int kProgressBarId = 2000;

    // m_nProgroessHeight: the bar height of windows created from now on.
    static void SetProgressHeight(int height);
    static int ProgressHeight();

    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Rect&) const = default;
    };
    // The window for a picture of the given size on a screen of the given size.
    static Rect Window(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight);
    // The bar inside the window.
    static Rect Bar(int pictureWidth, int pictureHeight);
    // The bar's range as the 16-bit values the bar keeps.
    static int Range16(int value) { return static_cast<short>(value & 0xFFFF); }
};

} // namespace tessaro
