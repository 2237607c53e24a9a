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

#include <string>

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

    // What the console shows: the main window's answer to Open, the timer's time,
    // the failed Blank, the unknown word refused, and the command being typed.
    const std::string text = dialog.Console()->toPlainText().toStdString();
    for (const char* line : {"Open file OK : QZ20M8.OTP", "0 Days, 1 Hours, 2 Minutes, 5.00 Seconds",
                             ">Blank\nCommand Fail !", ">Foo\nInvalid Command !"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " not in:\n" << text;
    }
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), ">Program") << "the typed command is not on the last line:\n"
                                                             << text;
    quillon_test::SaveScreenshot(dialog, "sollum.png");
}

} // namespace
} // namespace sollum::test
