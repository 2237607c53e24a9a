// Helpers of the widget tests: a shown, active window to hold a control, and the
// pixel centre of a hex editor's word.
#pragma once

#include "tessaro/core/controls/HexEdit.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tessaro::test {

// Shows a window and makes it the active one (focus needs it, also offscreen).
inline void ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// The viewport point in the middle of a word's first digit.
inline QPoint WordPoint(CHexEdit& hex, long long word) {
    const _PAINTING_DETAILS& d = hex.Details();
    const CHexEditModel& m = hex.Model();
    const long long row = word / d.nWordsPerRow - m.ScrollPositionY();
    return {d.cPaintingRect.left + d.nHexPos + m.WordOffsetX(word) - m.ScrollPositionX() +
                d.nCharacterWidth / 2,
            d.cPaintingRect.top + static_cast<int>(row) * d.nLineHeight + d.nLineHeight / 2};
}

} // namespace tessaro::test
