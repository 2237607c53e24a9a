// The code edit dialog run over a real main window's image: OK hands the edited
// copy back, Cancel leaves the image byte-identical.
#include "mainwin_fixture.h"

#include "tessaro/core/controls/HexEdit.h"
#include "tessaro/qtview/ModifyCodeDlg.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>

namespace tessaro::test {
namespace {

class CodeEditMainTest : public MainWindowTest {
protected:
    // Runs the dialog, with `act` done to it once it shows.
    int Run(CMainUI& main, std::function<void(qtview::CModifyCodeUI&)> act) {
        // QTimer::singleShot with zero delay fires only once an event loop runs, and here that is
        // the modal loop inside RunCodeEdit. When it fires, the code edit dialog is the active
        // modal widget, so `act` can drive it while the call below is still blocked.
        QTimer::singleShot(0, [act] {
            auto* dlg = qobject_cast<qtview::CModifyCodeUI*>(QApplication::activeModalWidget());
            // If the active modal widget is not a CModifyCodeUI, the assertion fails and `act` is
            // not run on anything.
            ASSERT_NE(dlg, nullptr);
            act(*dlg);
        });
        // RunCodeEdit returns only after the dialog closes, so the value is the dialog's result,
        // which the test compares with QDialog::Accepted or QDialog::Rejected.
        return qtview::RunCodeEdit(main, nullptr, qtview::DialogServices::FromApp(app()), 0);
    }
};

TEST_F(CodeEditMainTest, OkTakesTheCopyCancelLeavesTheImage) {
    // The dialog, the focus change and the simulated key clicks all need a live QApplication, so
    // without one the test is skipped rather than failed.
    if (QApplication::instance() == nullptr)
        GTEST_SKIP() << "needs the Qt application of the widget tests";
    CMainUI& main = Window();
    // Gives the code and data areas known contents; the checks after OK expect an untouched code
    // byte to read 0x11.
    main.m_oMemBuffer.AllocCode(0x40, 0x11);
    main.m_oMemBuffer.AllocData(0x10, 0x22);
    main.RefreshFileBufViews();
    // The snapshots are copies held by value, so the later equality checks can prove that Cancel
    // left every byte as it was.
    const std::vector<BYTE> code = main.m_oMemBuffer.m_pMemCode;
    const std::vector<BYTE> data = main.m_oMemBuffer.m_pMemData;

    auto type = [](qtview::CModifyCodeUI& dlg) {
        dlg.Editor().setFocus();
        QTest::keyClicks(&dlg.Editor(), "ABCD");
        // The check reads the dialog's own buffer, not the main window's, so typing has already
        // changed the dialog's copy before OK or Cancel decides its fate.
        EXPECT_EQ(dlg.m_oMemBuffer.m_pMemCode[1], 0xAB);
    };
    EXPECT_EQ(Run(main,
                  [&](qtview::CModifyCodeUI& dlg) {
                      type(dlg);
                      dlg.reject();
                  }),
              QDialog::Rejected);
    EXPECT_EQ(main.m_oMemBuffer.m_pMemCode, code);
    EXPECT_EQ(main.m_oMemBuffer.m_pMemData, data);

    EXPECT_EQ(Run(main,
                  [&](qtview::CModifyCodeUI& dlg) {
                      type(dlg);
                      dlg.accept();
                  }),
              QDialog::Accepted);
    // The four hex digits land as one word, 0xABCD, stored low byte first: 0xCD at offset 0 and
    // 0xAB at offset 1.
    EXPECT_EQ(main.m_oMemBuffer.m_pMemCode[0], 0xCD);
    EXPECT_EQ(main.m_oMemBuffer.m_pMemCode[1], 0xAB);
    // Offset 2 still holds the 0x11 fill, so the edit reached exactly two bytes.
    EXPECT_EQ(main.m_oMemBuffer.m_pMemCode[2], 0x11);
    EXPECT_EQ(main.m_oMemBuffer.m_pMemData, data);
}

} // namespace
} // namespace tessaro::test
