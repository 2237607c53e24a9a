// The balloon tooltip's behaviour without a window: which mouse events show,
// restart or hide the balloon, and what its two timers do. CMyTooltip runs the
// timers and the window that this state asks for.
#pragma once

#include <string>

namespace tessaro {

class CTooltipRelay {
public:
    static constexpr int kNoTimer = 0;
    static constexpr int kShowTimer = 100;  // waits m_nShowDelay before showing
    static constexpr int kLeaveTimer = 101; // checks whether the mouse has left
    static constexpr int kLeaveCheckMs = 500;

    struct Point {
        int x = 0;
        int y = 0;
        bool operator==(const Point&) const = default;
    };

    // A mouse move to `cursor`; `tipText` is the text of the registered control
    // under it, or null. True when that control's tip was taken (its icon applies).
    bool MouseMove(Point cursor, const std::string* tipText);
    // A left, right or middle button press.
    void ButtonDown() { Hide(); }
    // Stores the text and the point, and (re)starts the show delay.
    void Show(const std::string& text, Point origin);
    // A tick of timer `id`; ignored while the owner is not the active window.
    void Timer(int id, bool ownerActive, Point cursor);
    void Hide();

    int CurrentTimer() const { return m_nTimer; }
    // Grows each time a timer is (re)started, so a view can restart its clock.
    unsigned TimerStarts() const { return m_timerStarts; }
    bool IsVisible() const { return m_visible; }
    // Grows each time the balloon is placed (its geometry must be computed again).
    unsigned Placements() const { return m_placements; }
    const std::string& Text() const { return m_szText; }
    Point Origin() const { return m_ptOrigin; }
    int ShowDelay() const { return m_nShowDelay; }

private:
    void StartTimer(int id);

    int m_nShowDelay = 500;
    Point m_ptOrigin{-1, -1};
    std::string m_szText;
    int m_nTimer = kNoTimer;
    unsigned m_timerStarts = 0;
    unsigned m_placements = 0;
    bool m_visible = false;
};

} // namespace tessaro
