#include "tessaro/settings/SplashLayout.h"

#include <atomic>

namespace tessaro {

namespace {
std::atomic<int> g_progressHeight{SplashLayout::kDefaultProgressHeight};
}

void SplashLayout::SetProgressHeight(int height) {
    g_progressHeight.store(height < 0 ? 0 : height);
}

int SplashLayout::ProgressHeight() {
    return g_progressHeight.load();
}

SplashLayout::Rect SplashLayout::Window(int pictureWidth, int pictureHeight, int screenWidth,
                                        int screenHeight) {
    const int height = pictureHeight + ProgressHeight();
    return {(screenWidth - pictureWidth) / 2, (screenHeight - height) / 2, pictureWidth, height};
}

SplashLayout::Rect SplashLayout::Bar(int pictureWidth, int pictureHeight) {
    return {0, pictureHeight, pictureWidth, ProgressHeight()};
}

} // namespace tessaro
