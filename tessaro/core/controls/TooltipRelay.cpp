#include "tessaro/core/controls/TooltipRelay.h"

namespace tessaro {

bool CTooltipRelay::MouseMove(Point cursor, const std::string* tipText) {
    bool taken = false;
    if (cursor != m_ptOrigin && tipText != nullptr) {
        m_ptOrigin = cursor;
        Show(*tipText, cursor);
        taken = true;
    }
    // Still away from the origin: the mouse is over a control without a tip.
    if (cursor != m_ptOrigin) {
        Hide();
    }
    return taken;
}

void CTooltipRelay::Show(const std::string& text, Point origin) {
    m_ptOrigin = origin;
    m_szText = text;
    StartTimer(kShowTimer);
}

void CTooltipRelay::StartTimer(int id) {
    m_nTimer = id;
    ++m_timerStarts;
}

void CTooltipRelay::Hide() {
    // A pending show would otherwise bring the balloon back where the mouse no longer is.
    m_nTimer = kNoTimer;
    m_visible = false;
}

void CTooltipRelay::Timer(int id, bool ownerActive, Point cursor) {
    if (!ownerActive || id != m_nTimer) {
        return;
    }
    if (id == kShowTimer) {
        m_visible = true;
        ++m_placements;
        StartTimer(kLeaveTimer);
    } else if (id == kLeaveTimer && cursor != m_ptOrigin) {
        Hide();
    }
}

} // namespace tessaro
