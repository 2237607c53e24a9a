// The pictures of the screenshot tests: every one goes to build/screenshots
// (SCREENSHOT_DIR, defined by the test program's target), to be looked at as a
// user would see the window.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

// Saves what the widget shows now; an empty picture or a failed save fails the test.
inline void SaveScreenshot(QWidget& widget, const std::string& name) {
    const QPixmap shot = widget.grab();
    ASSERT_FALSE(shot.isNull()) << name;
    ASSERT_TRUE(shot.save(QString::fromStdString(ScreenshotPath(name).string()))) << name;
}

} // namespace quillon_test
