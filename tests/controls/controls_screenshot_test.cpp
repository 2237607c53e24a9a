// Renders each shared control alone to build/screenshots/ for a reviewer to look at,
// once the case has checked what the user reads in it.
#include "tessaro/core/controls/EditForID.h"
#include "tessaro/core/controls/HexEdit.h"
#include "tessaro/core/controls/HexadecimalEdit.h"
#include "tessaro/core/controls/MyTooltip.h"
#include "tests/support/screenshot.h"
#include "widget_test_util.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace tessaro {
namespace {

using quillon_test::SaveScreenshot;

TEST(ControlsScreenshot, HexEditor) {
    QWidget window;
    auto* hex = new CHexEdit(&window);
    hex->setGeometry(0, 0, 560, 240);
    window.resize(560, 240);
    std::vector<std::uint8_t> image(0x60 * 2);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7 + 0x30);
    }
    hex->SetBytesPerWord(2, false);
    hex->SetWordsPerRow(8, false);
    hex->SetAddressSize(4, false);
    hex->SetShowAddress(true, false);
    hex->SetShowAscii(true, false);
    hex->SetData(image.data(), image.size());
    const HexLockPair lock{0x0C, 0x0F};
    hex->SetPartialLockData(true, {&lock, 1});
    const _stIGNORE ignore[] = {{2, 0x0F00}};
    hex->SetIgnorePoint(ignore);
    test::ShowActive(window);
    hex->setFocus();
    hex->SetSelection(0x12, 0x15);
    hex->Model().SetCurrent({0x12, 1, kZoneHex});
    // Every row in the window, the first word as the image holds it (low byte
    // last), the locked words as dashes, and the selection where it was put.
    const CHexEditModel& m = hex->Model();
    EXPECT_EQ(m.Rows(), 12);
    EXPECT_EQ(m.FirstDrawnRow(), 0);
    EXPECT_EQ(m.EndDrawnRow(), m.Rows()) << "rows cut at the bottom";
    EXPECT_EQ(m.AddressText(0), "0000:");
    EXPECT_EQ(m.AddressText(11), "0058:");
    EXPECT_EQ(m.WordText(0), "3730");
    EXPECT_EQ(m.AsciiText(0), "07");
    for (long long word = 0x0C; word <= 0x0F; ++word)
        EXPECT_EQ(m.WordText(word), "----") << word;
    EXPECT_NE(m.WordText(0x10), "----");
    EXPECT_EQ(m.SelectionBegin(), 0x12);
    EXPECT_LE(m.TotalWidth(), hex->width()) << "columns cut at the right";
    SaveScreenshot(window, "hex-editor.png");
}

TEST(ControlsScreenshot, BalloonTooltip) {
    QWidget owner;
    owner.resize(300, 120);
    test::ShowActive(owner);
    CMyTooltip tip;
    ASSERT_TRUE(tip.Create(&owner));
    tip.SetOwnerActiveSource([] { return true; });
    tip.Show(QStringLiteral("Check if IC is blank\nbefore programming it"),
             owner.mapToGlobal(QPoint(280, 100)));
    QTRY_VERIFY_WITH_TIMEOUT(tip.isVisible(), 5000);
    // Both lines inside the balloon's shape.
    const BalloonGeometry g = tip.Geometry();
    const QSize text = tip.fontMetrics()
                           .boundingRect(QRect(), Qt::TextExpandTabs,
                                         QStringLiteral("Check if IC is blank\nbefore programming it"))
                           .size();
    EXPECT_TRUE((QRegion(QRect(g.textPos, text)) - g.region).isEmpty()) << "text outside the balloon";
    // The balloon alone, outside its region transparent.
    QImage image(tip.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    tip.render(&image, QPoint(), tip.Geometry().region, QWidget::DrawChildren);
    ASSERT_TRUE(
        image.save(QString::fromStdString(quillon_test::ScreenshotPath("balloon-tooltip.png").string())));
}

TEST(ControlsScreenshot, HexEdit) {
    CHexadecimalEdit edit;
    edit.SetMaxChar(8);
    edit.resize(180, 28);
    test::ShowActive(edit);
    // Typed as a user types: what is no hexadecimal digit, and what comes past the
    // limit of 8, stays out.
    QTest::keyClicks(&edit, QStringLiteral("1A2B-3Cg4D5E6F"));
    EXPECT_EQ(edit.text().toStdString(), "1A2B3C4D");
    SaveScreenshot(edit, "hex-edit.png");
}

TEST(ControlsScreenshot, IdEdit) {
    CEditForID edit;
    edit.resize(180, 28);
    ASSERT_EQ(edit.SetValue(0x12345678, 32), 1);
    test::ShowActive(edit);
    EXPECT_EQ(edit.text().toStdString(), "12-34-56-78");
    SaveScreenshot(edit, "id-edit.png");
}

} // namespace
} // namespace tessaro
