// Renders each shared control alone to build/screenshots/ for a reviewer to look at.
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
    edit.setText(QStringLiteral("1A2B3C"));
    test::ShowActive(edit);
    SaveScreenshot(edit, "hex-edit.png");
}

TEST(ControlsScreenshot, IdEdit) {
    CEditForID edit;
    edit.resize(180, 28);
    ASSERT_EQ(edit.SetValue(0x12345678, 32), 1);
    test::ShowActive(edit);
    SaveScreenshot(edit, "id-edit.png");
}

} // namespace
} // namespace tessaro
