/*
 * Runs the balloon tooltip's window and two timers around a CTooltipRelay that makes every
 * decision. Create installs an application-wide event filter, so mouse moves and presses in the
 * owner's top-level window reach RelayEvent. RelayEvent finds the registered control under the
 * cursor, by widget first and then by id, and hands its text to the relay. Show, RelayEvent and
 * OnTimer each read the relay's timer-start count, visibility and placement count before calling
 * it. Apply then compares those values to restart or stop the QTimers and to size, shape, move,
 * show or hide the window, which paintEvent draws from the last placement.
 */
#include "tessaro/core/controls/MyTooltip.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessaro {

namespace {

// The relay has its own point type and includes no Qt, so every position is converted on the way
// in.
CTooltipRelay::Point ToRelay(QPoint p) {
    return {p.x(), p.y()};
}

} // namespace

CMyTooltip::CMyTooltip() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    // Showing must not take activation from the owner, because the owner's active state gates the
    // show timer in OnTimer.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(QApplication::font());
    // The show timer waits the relay's show delay (500 ms by default) and the leave timer
    // kLeaveCheckMs; neither is single-shot, so each keeps firing until Apply stops it.
    m_showTimer.setInterval(m_relay.ShowDelay());
    m_leaveTimer.setInterval(CTooltipRelay::kLeaveCheckMs);
    // Periodic: while the owner is inactive the show delay keeps ticking.
    connect(&m_showTimer, &QTimer::timeout, this, [this] { OnTimer(CTooltipRelay::kShowTimer); });
    connect(&m_leaveTimer, &QTimer::timeout, this, [this] { OnTimer(CTooltipRelay::kLeaveTimer); });
    // A missing or non-integer id property gives 0, which ToolFor treats as no id.
    m_controlId = [](const QWidget* w) {
        bool ok = false;
        const int id = w->property(kControlIdProperty).toInt(&ok);
        return ok ? id : 0;
    };
    m_cursor = [] { return QCursor::pos(); };
    // A destroyed owner clears the QPointer, so this answers false from then on.
    m_ownerActive = [this] { return m_pParentWnd != nullptr && m_pParentWnd->window()->isActiveWindow(); };
}

CMyTooltip::~CMyTooltip() {
    // Only Create installs the filter, so only a created tooltip removes it.
    if (m_bHasCreate) {
        qApp->removeEventFilter(this);
    }
}

bool CMyTooltip::Create(QWidget* owner) {
    if (m_bHasCreate) {
        return true;
    }
    if (owner == nullptr) {
        return false;
    }
    m_pParentWnd = owner;
    // A window of its own (never a child the owner would delete a second time);
    // it hides when the owner goes.
    connect(owner, &QObject::destroyed, this, [this] {
        m_relay.Hide();
        m_showTimer.stop();
        m_leaveTimer.stop();
        hide();
    });
    resize(0, 0);
    // Mouse moves over any control of the owner pass the application's filters,
    // the analogue of the owner's message pre-translation.
    qApp->installEventFilter(this);
    m_bHasCreate = true;
    return true;
}

void CMyTooltip::AddTool(QWidget* control, const QString& text, const TipIcon& icon) {
    if (control != nullptr) {
        // QHash::insert replaces an existing entry, so a control registered twice keeps its last
        // text and icon.
        m_ToolMap.insert(control, {text, icon});
    }
}

void CMyTooltip::AddTool(int controlId, const std::string& text) {
    m_idTools[controlId] = {QString::fromStdString(text), {}};
}

void CMyTooltip::SetControlIdResolver(std::function<int(const QWidget*)> resolver) {
    m_controlId = std::move(resolver);
}
void CMyTooltip::SetCursorSource(std::function<QPoint()> cursor) {
    m_cursor = std::move(cursor);
}
void CMyTooltip::SetOwnerActiveSource(std::function<bool()> active) {
    m_ownerActive = std::move(active);
}

const CMyTooltip::TipToolInfo* CMyTooltip::ToolFor(const QWidget* control) const {
    if (control == nullptr) {
        return nullptr;
    }
    // A control registered by widget wins over the same control registered by id.
    if (auto it = m_ToolMap.constFind(control); it != m_ToolMap.constEnd()) {
        return &it.value();
    }
    const int id = m_controlId ? m_controlId(control) : 0;
    if (id != 0) {
        if (auto it = m_idTools.find(id); it != m_idTools.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

QWidget* CMyTooltip::ControlAt(QPoint global) const {
    if (m_pParentWnd == nullptr) {
        return nullptr;
    }
    QWidget* top = m_pParentWnd->window();
    // childAt needs coordinates local to the top-level window; it returns null over the window's
    // own surface, and the walk then starts at the top-level window itself.
    QWidget* hit = top->childAt(top->mapFromGlobal(global));
    // A control's inner parts (a scroll area's viewport) count as the control.
    for (QWidget* w = hit != nullptr ? hit : top; w != nullptr; w = w->parentWidget()) {
        if (ToolFor(w) != nullptr) {
            return w;
        }
        // The walk stops at the top-level window; with no registered ancestor the innermost widget
        // is returned, and ToolFor finds no tip for it.
        if (w == top) {
            break;
        }
    }
    return hit != nullptr ? hit : top;
}

void CMyTooltip::Show(const QString& text, std::optional<QPoint> point) {
    // Relay Show always restarts the show delay, so the window appears only when the show timer
    // fires.
    const unsigned starts = m_relay.TimerStarts();
    const bool visible = m_relay.IsVisible();
    const unsigned placements = m_relay.Placements();
    m_szText = text;
    m_relay.Show(text.toStdString(), ToRelay(point.value_or(m_cursor())));
    Apply(starts, visible, placements);
}

void CMyTooltip::SetIcon(const TipIcon& icon) {
    m_hIcon = icon;
    if (isVisible()) {
        update();
    }
}

bool CMyTooltip::eventFilter(QObject* watched, QEvent* event) {
    RelayEvent(watched, event);
    // Answering false lets every event reach its receiver; the tooltip only watches.
    return false;
}

void CMyTooltip::RelayEvent(QObject* receiver, QEvent* event) {
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (event->type() != QEvent::MouseMove && !press) {
        return;
    }
    auto* widget = qobject_cast<QWidget*>(receiver);
    // Events for non-widgets, for the tooltip itself, for other windows, or arriving before Create
    // set an owner are ignored.
    if (m_pParentWnd == nullptr || widget == nullptr || widget == this ||
        widget->window() != m_pParentWnd->window()) {
        return;
    }
    const unsigned starts = m_relay.TimerStarts();
    const bool visible = m_relay.IsVisible();
    const unsigned placements = m_relay.Placements();
    if (press) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        // Any of these three buttons hides the balloon and cancels a pending show.
        if (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton) {
            m_relay.ButtonDown();
        }
    } else {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const TipToolInfo* tool = ToolFor(ControlAt(global));
        const std::string text = tool != nullptr ? tool->szText.toStdString() : std::string();
        // A move off the last origin over a control with a tip moves the origin and restarts the
        // wait; for example, (100,50) to (101,50) starts the 500 ms again. A move off it over a
        // control without a tip hides the balloon. Only a taken tip replaces the text and icon,
        // and being taken also guarantees that tool is not null.
        if (m_relay.MouseMove(ToRelay(global), tool != nullptr ? &text : nullptr)) {
            m_szText = tool->szText;
            SetIcon(tool->hIcon);
        }
    }
    Apply(starts, visible, placements);
}

void CMyTooltip::OnTimer(int id) {
    const unsigned starts = m_relay.TimerStarts();
    const bool visible = m_relay.IsVisible();
    const unsigned placements = m_relay.Placements();
    // The cursor lets the leave tick hide the balloon once the mouse is away from the origin; the
    // relay ignores ticks while the owner is inactive.
    m_relay.Timer(id, m_ownerActive(), ToRelay(m_cursor()));
    Apply(starts, visible, placements);
}

BalloonGeometry CMyTooltip::Geometry() const {
    // QFontMetrics::size with no flags still breaks at newlines. An icon counts only with a
    // pixmap, sized at twice each hot-spot coordinate's low byte: (16,16) gives 32 by 32.
    const QSize text = fontMetrics().size(0, m_szText);
    return ComputeBalloonGeometry(text, m_hIcon.pixmap.isNull() ? QSize() : m_hIcon.Size());
}

// Brings the window and the timers in line with what the relay decided.
void CMyTooltip::Apply(unsigned timerStartsBefore, bool visibleBefore, unsigned placementsBefore) {
    const int timer = m_relay.CurrentTimer();
    // A changed start count means the relay (re)started a timer: both are stopped and the current
    // one is started afresh. With no new start, both stop only once the relay has no timer.
    if (m_relay.TimerStarts() != timerStartsBefore) {
        m_showTimer.stop();
        m_leaveTimer.stop();
        (timer == CTooltipRelay::kShowTimer ? m_showTimer : m_leaveTimer).start();
    } else if (timer == CTooltipRelay::kNoTimer) {
        m_showTimer.stop();
        m_leaveTimer.stop();
    }
    // Text, icon and geometry are recorded together, so paintEvent never pairs an old shape with a
    // new text. The window is then sized, cut to the balloon region and moved so the tail's tip
    // lands on the relay's origin.
    if (m_relay.Placements() != placementsBefore) {
        const BalloonGeometry g = Geometry();
        m_placed = {m_szText, m_hIcon, g};
        resize(g.window);
        setMask(g.region);
        const auto origin = m_relay.Origin();
        move(g.TopLeftFor({origin.x, origin.y}));
        show();
        raise();
        update();
    } else if (visibleBefore && !m_relay.IsVisible()) {
        hide();
    }
}

void CMyTooltip::paintEvent(QPaintEvent* /*event*/) {
    const BalloonGeometry& g = m_placed.geometry;
    QPainter painter(this);
    painter.setClipRegion(g.region);
    painter.fillRect(rect(), kFill);
    // The frames lie inside the region: a stroke centred on its edge, half clipped.
    QPainterPath outline;
    outline.addRegion(g.region);
    outline = outline.simplified();
    // The 6-pixel white pen centred on the edge leaves 3 pixels inside the clip. The 2-pixel fill
    // pen then repaints the outer one, leaving a 2-pixel white frame one pixel in.
    painter.setPen(QPen(kInnerFrame, 6));
    painter.drawPath(outline);
    painter.setPen(QPen(kFill, 2));
    painter.drawPath(outline);
    painter.setPen(Qt::black);
    painter.setFont(font());
    // The text box ends at the bottom of the body rather than of the whole window.
    const QRect textRect(g.textPos, QSize(width() - g.textPos.x(), g.body.height() - g.textPos.y()));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, m_placed.text);
    if (!m_placed.icon.pixmap.isNull()) {
        painter.drawPixmap(QRect(g.iconPos, m_placed.icon.Size()), m_placed.icon.pixmap);
    }
}

} // namespace tessaro
