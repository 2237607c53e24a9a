// Renders the console window with a few commands and their result texts to
// build/screenshots/sollum.png for a reviewer to look at.
#include "fakes.h"

#include "platform/clock.h"
#include "sollum/gui/CmdConsoleEdit.h"
#include "sollum/gui/CmdModeDlg.h"
#include "tests/support/screenshot.h"

#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace sollum::test {
namespace {

TEST(SollumScreenshot, Console) {
    platform::FakeClock clock{0};
    FakeMainWindow main;
    main.replies[CMDMODE_BLANK] = 0;
    CCmdModeDlg* self = nullptr;
    main.during = [&](ULONG_PTR code) {
        if (code == CMDMODE_OPEN) {
            self->Core().OnCopyData(CMDMODE_PRINT, "Open file OK : QZ20M8.OTP", 26);
        }
    };
    CCmdModeDlg dialog("Quillon", main);
    self = &dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const auto type = [&](const QString& line) {
        QTest::keyClicks(dialog.Console(), line);
        QTest::keyClick(dialog.Console(), Qt::Key_Return);
    };
    type("Open QZ20M8.OTP");
    type("ResetTimer 0");
    clock.Advance(3725000);
    type("PrintTimer 0");
    type("Blank");
    type("Foo");
    QTest::keyClicks(dialog.Console(), "Program");

    quillon_test::SaveScreenshot(dialog, "sollum.png");
}

} // namespace
} // namespace sollum::test
