// The pictures of the screenshot tests: every one goes to build/screenshots
// (SCREENSHOT_DIR, defined by the test program's target), to be looked at as a
// user would see the window. A picture is taken only after the case has checked
// what the user must read in it; taking it checks that no text is cut.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef SCREENSHOT_DIR
#error "a screenshot test's target defines SCREENSHOT_DIR"
#endif

namespace quillon_test {

// The file a screenshot of this name goes to; its folder is made when missing.
inline std::filesystem::path ScreenshotPath(const std::string& name) {
    const std::filesystem::path dir = SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    return dir / name;
}

// The texts of `window` that the user cannot read whole: a visible label, button,
// check box, radio button or group title narrower than its text needs, or one that
// reaches past the window's edge (outside a view the user scrolls), or an edit or drop-down box narrower than
// its value. Empty when every text shows in full.
inline std::vector<std::string> CutTexts(const QWidget& window) {
    constexpr int kEditMargins = 8;  // an edit box's frame and its text's margins
    constexpr int kComboButton = 24; // a drop-down box's frame and arrow
    std::vector<std::string> cut;
    const QRect frame = window.rect();
    const auto check = [&](const QWidget& w, const QString& text, int needed) {
        if (!w.isVisibleTo(&window) || text.trimmed().isEmpty()) {
            return;
        }
        const QRect at(w.mapTo(&window, QPoint(0, 0)), w.size());
        // What lies in a scrolled view is reached by scrolling, not cut: a view's
        // content is what its parent does not hold whole.
        bool scrolled = false;
        for (const QWidget* p = &w; p != nullptr && p != &window; p = p->parentWidget()) {
            const QWidget* holder = p->parentWidget();
            scrolled = scrolled ||
                       (holder != nullptr && holder != &window && !holder->rect().contains(p->geometry()));
        }
        if (w.width() < needed) {
            cut.push_back(text.toStdString() + ": " + std::to_string(w.width()) + " of " +
                          std::to_string(needed) + " pixels wide");
        } else if (!scrolled && !frame.contains(at)) {
            cut.push_back(text.toStdString() + ": past the window's edge");
        }
    };
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // A wrapping label breaks its lines and a rich one lays itself out; their
        // height is what may fall short.
        if (label->wordWrap() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) {
            if (label->isVisibleTo(&window) && !label->text().isEmpty() &&
                label->height() < label->heightForWidth(label->width())) {
                cut.push_back(label->text().toStdString() + ": lines cut at the bottom");
            }
            continue;
        }
        check(*label, label->text(), label->minimumSizeHint().width());
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // A push button's size hint has a floor of its own; its text needs only its
        // width inside the button's frame. A check box or radio button needs its hint.
        const QString shown = QString(button->text()).remove(QLatin1Char('&'));
        const int needed =
            qobject_cast<const QPushButton*>(button) != nullptr
                ? button->fontMetrics().horizontalAdvance(shown) +
                      2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button)
                : button->sizeHint().width();
        check(*button, button->text(), needed);
    }
    // A value in an edit box that its box shows only in part.
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        if (edit->echoMode() == QLineEdit::Normal) {
            check(*edit, edit->text(), edit->fontMetrics().horizontalAdvance(edit->text()) + kEditMargins);
        }
    }
    for (const QComboBox* box : window.findChildren<QComboBox*>()) {
        check(*box, box->currentText(),
              box->fontMetrics().horizontalAdvance(box->currentText()) + kComboButton);
    }
    for (const QGroupBox* group : window.findChildren<QGroupBox*>()) {
        check(*group, group->title(), group->fontMetrics().horizontalAdvance(group->title()));
    }
    return cut;
}

// Saves what the widget shows now; a cut text, an empty picture or a failed save
// fails the test.
inline void SaveScreenshot(QWidget& widget, const std::string& name) {
    EXPECT_EQ(CutTexts(widget), std::vector<std::string>{}) << name;
    const QPixmap shot = widget.grab();
    ASSERT_FALSE(shot.isNull()) << name;
    ASSERT_TRUE(shot.save(QString::fromStdString(ScreenshotPath(name).string()))) << name;
}

} // namespace quillon_test
