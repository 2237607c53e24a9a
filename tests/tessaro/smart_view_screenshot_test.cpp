// Renders the three smart-programming templates offscreen into build/screenshots/.
#include "smart_view_fixture.h"
#include "tests/support/screenshot.h"

#include <QPixmap>

#include <filesystem>

#include <gtest/gtest.h>

namespace tessaro::test {
namespace {

using namespace smartdlg;

// Adds a save step to the smart-view fixture so each template can be rendered to a PNG.
class SmartViewScreenshot : public SmartViewTest {
protected:
    void Save(const char* name) {
        QWidget& w = View();
        // The window only ever grows to at least its size hint, so the layout is not clipped in
        // the image.
        w.resize(w.size().expandedTo(w.sizeHint()));
        // Pending layout and paint events are handled before the widget is grabbed.
        QApplication::processEvents();
        quillon_test::SaveScreenshot(w, name);
    }
};

TEST_F(SmartViewScreenshot, Normal) {
    Open("QZ20M8", DialogKind::Normal);
    Add("Program");
    ClickRow(IDC_LIST_NOW, "Program");
    ASSERT_EQ(Rows(IDC_LIST_NOW), (std::vector<std::string>{"Program", "Verify"}));
    // Puts a count in the dialog so the image shows one.
    app().UpdatePC(1, 1);
    Save("smart-programming.png");
}

TEST_F(SmartViewScreenshot, Security) {
    Open("QZ20M8", DialogKind::Security);
    Add("Program");
    ClickRow(IDC_LIST_NOW, "Program");
    QTest::keyClicks(Ctl<QLineEdit>(IDC_PASSWORD), "123457");
    // "1234" differs from the password, so the image shows the confirm field without a tick.
    QTest::keyClicks(Ctl<QLineEdit>(IDC_CONFIRM), "1234");
    // "1A2B" is all hex digits, so it is accepted and stays, unlike "12G".
    QTest::keyClicks(Ctl<QLineEdit>(IDC_FILE_CODE), "1A2B");
    EXPECT_EQ(View().windowTitle().toStdString(), "Smart Programming Setting");
    EXPECT_EQ(Rows(IDC_LIST_NOW), (std::vector<std::string>{"Program", "Verify"}));
    // The passwords are typed unseen; the file code shows as typed.
    EXPECT_NE(Ctl<QLineEdit>(IDC_PASSWORD)->echoMode(), QLineEdit::Normal);
    EXPECT_NE(Ctl<QLineEdit>(IDC_CONFIRM)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(Ctl<QLineEdit>(IDC_FILE_CODE)->text().toStdString(), "1A2B");
    Save("smart-programming-security.png");
}

TEST_F(SmartViewScreenshot, Host) {
    Open("QZ20M8", DialogKind::Host);
    Add("Erase");
    Add("Program");
    // Erase is selected so the image shows Erase's areas in the host template.
    ClickRow(IDC_LIST_NOW, "Erase");
    EXPECT_EQ(View().windowTitle().toStdString(), "Smart Programming Setting");
    EXPECT_EQ(Rows(IDC_LIST_NOW), (std::vector<std::string>{"Erase", "Program", "Verify"}));
    Save("smart-programming-host.png");
}

} // namespace
} // namespace tessaro::test
