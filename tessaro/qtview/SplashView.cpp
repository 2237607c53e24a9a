#include "tessaro/qtview/SplashView.h"

#include "tessaro/core/AppServices.h"
#include "tessaro/resources/Pictures.h"
#include "tessaro/settings/SplashLayout.h"

#include "platform/clock.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace qtview {

namespace {

using tessaro::SplashLayout;

class SplashWindow final : public QWidget {
public:
    explicit SplashWindow(QImage picture)
        // Not framed by a window manager: a managed window is shown only once the
        // manager has framed it, after the paint at its map, and the IC list is
        // built before the event loop could paint it again. A window the manager
        // leaves alone is shown at its map, in the order of the paint behind it.
        : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint),
          m_picture(std::move(picture)) {
        setObjectName("CSplashWnd");
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::ArrowCursor);
        const QRect screen = QGuiApplication::primaryScreen() != nullptr
                                 ? QGuiApplication::primaryScreen()->geometry()
                                 : QRect(0, 0, m_picture.width(), m_picture.height());
        const auto window =
            SplashLayout::Window(m_picture.width(), m_picture.height(), screen.width(), screen.height());
        setFixedSize(window.width, window.height);
        move(screen.x() + window.x, screen.y() + window.y);
        const auto bar = SplashLayout::Bar(m_picture.width(), m_picture.height());
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QString("idc_%1").arg(SplashLayout::kProgressBarId));
        m_bar->setTextVisible(false);
        m_bar->setRange(0, 100);
        m_bar->setValue(0);
        m_bar->setGeometry(bar.x, bar.y, bar.width, bar.height);
    }
    QProgressBar* Bar() const { return m_bar; }
    tessaro::SplashProgress& Progress() { return m_progress; }
    // Whether the bar's new value is painted now: the first one, the last one, and
    // then one a frame. A repaint costs more than the IC list's work between two
    // percentages (a hundred of them were a third of the start-up's CPU), and a
    // value painted more often than the screen shows it is not seen.
    bool PaintDue(int pos) {
        const std::uint64_t now = GetTickCount64();
        if (m_painted && now - m_lastPaint < kFrameMs && pos < m_bar->maximum()) {
            return false;
        }
        m_painted = true;
        m_lastPaint = now;
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
    static constexpr std::uint64_t kFrameMs = 16;
    QProgressBar* m_bar = nullptr;
    tessaro::SplashProgress m_progress;
    bool m_painted = false;
    std::uint64_t m_lastPaint = 0;
};

std::unique_ptr<SplashWindow> g_splash;

void Show(int bitmapId, HWND /*owner*/) {
    if (g_splash) {
        return;
    }
    QImage picture = tessaro::LoadBitmapResource(bitmapId);
    if (picture.isNull()) {
        return; // no such picture: no window, and the progress calls find none
    }
    g_splash = std::make_unique<SplashWindow>(std::move(picture));
    g_splash->show();
    g_splash->repaint(); // painted at once: the IC list is built before the loop runs again
}

void Hide() {
    g_splash.reset();
}

void SetRange(int lower, int upper) {
    if (g_splash && g_splash->Progress().SetRange(lower, upper)) {
        g_splash->Bar()->setRange(g_splash->Progress().Lower(), g_splash->Progress().Upper());
    }
}

void SetPos(int pos) {
    if (!g_splash) {
        return;
    }
    // Painted at once, since the IC list is built before the loop runs again, but
    // only when the bar is to show something new, and one frame at the most: a value
    // held back is painted by a later call once the frame is due.
    g_splash->Progress().SetPos(pos);
    const int shown = g_splash->Progress().Value();
    QProgressBar* bar = g_splash->Bar();
    if (bar->value() == shown || !g_splash->PaintDue(shown)) {
        return;
    }
    // One paint: the bar's own repaint on a new value is held back for it.
    bar->setUpdatesEnabled(false);
    bar->setValue(shown);
    bar->setUpdatesEnabled(true);
    bar->repaint();
}

} // namespace

void InstallSplashView() {
    CSplashWnd::SetView({&Show, &Hide, &SetRange, &SetPos});
}

QWidget* CurrentSplashWindow() {
    return g_splash.get();
}

QProgressBar* CurrentSplashBar() {
    return g_splash ? g_splash->Bar() : nullptr;
}

} // namespace qtview
