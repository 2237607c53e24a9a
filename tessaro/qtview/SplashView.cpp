#include "tessaro/qtview/SplashView.h"

#include "tessaro/core/AppServices.h"
#include "tessaro/resources/Pictures.h"
#include "tessaro/settings/SplashLayout.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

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

// Qt paints a window only once it has taken the server's word that the window is
// shown (its expose); a paint asked before is dropped. That word is mostly in by the
// end of show(), but on a busy machine it comes later, and the IC list is built
// before the event loop runs again: the picture would stay black for the splash's
// whole life. So the window's own events are served until it is shown; timers,
// sockets and input wait for the loop, as they would without the wait. The limit is
// only for a server that never says so.
void AwaitShown(QWidget& window) {
    constexpr auto kLimit = std::chrono::seconds(10);
    const auto until = std::chrono::steady_clock::now() + kLimit;
    while (!window.testAttribute(Qt::WA_Mapped) && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
        if (!window.testAttribute(Qt::WA_Mapped)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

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
    AwaitShown(*g_splash);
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
