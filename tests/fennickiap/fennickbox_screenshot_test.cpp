// The adapter box under the offscreen platform: shown modally, rendered to
// build/screenshots/fennickbox.png, ended by "Close".
#include "IapFixture.h"
#include "tests/support/screenshot.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace iaptest {
namespace {

// Runs the adapter box under a QApplication. A zero-delay timer queued before fennickBox fires
// inside the box's modal loop. It records the modal widget's title and image, then clicks its
// Close button, which lets fennickBox return. The image is then checked for more than one colour
// and saved.
TEST(FennickBoxScreenshot, ShownAndClosed) {
    int argc = 1;
    char name[] = "fennickbox_test";
    char* argv[] = {name, nullptr};
    // Qt widgets need the QApplication to exist before the library shows its box.
    QApplication app(argc, argv);
    ASSERT_NE(Library(), nullptr) << platform::GetLastLoadError();
    QString title;
    bool closed = false;
    QImage shot;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        shot = box->grab().toImage();
        // Every button labelled "Close" is clicked, and closed stays false if there is none.
        for (auto* button : box->findChildren<QPushButton*>())
            if (button->text() == "Close") {
                QTest::mouseClick(button, Qt::LeftButton);
                closed = true;
            }
    });
    Bind().fennickBox();
    EXPECT_TRUE(closed);
    EXPECT_EQ(title, "Fennick Box");
    ASSERT_FALSE(shot.isNull());
    // Not blank: more than one colour.
    const QRgb first = shot.pixel(0, 0);
    bool varied = false;
    // Samples every fourth pixel in each direction and stops at the first one that differs from
    // the top-left pixel.
    for (int y = 0; y < shot.height() && !varied; y += 4)
        for (int x = 0; x < shot.width() && !varied; x += 4)
            varied = shot.pixel(x, y) != first;
    EXPECT_TRUE(varied);
    EXPECT_TRUE(shot.save(QString::fromStdString(quillon_test::ScreenshotPath("fennickbox.png").string())));
}

} // namespace
} // namespace iaptest
