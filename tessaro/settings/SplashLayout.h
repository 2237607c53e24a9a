// The splash window's rules without a window: the height of its progress bar for
// windows made later, where the window goes (centred on the screen) and the
// strip below the picture that the bar covers, and the bar's value.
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

// The value the splash's bar shows. The device database reports its progress for
// every driver line, thousands of times, while the bar can show at most a hundred
// steps: each change says whether the bar must be drawn again, so a repeated
// value costs no repaint. Values outside the range are not taken and a new range
// that leaves the value outside empties the bar, as the bar itself does.
class SplashProgress {
public:
    // False when the bar already shows this value or it lies outside the range.
    bool SetPos(int pos);
    // False when the range and what the bar shows stay the same.
    bool SetRange(int lower, int upper);
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    // Lower() - 1 while the bar is empty.
    int Value() const { return m_value; }

private:
    int m_lower = 0;
    int m_upper = 100;
    int m_value = 0;
};

} // namespace tessaro
