// The balloon tooltip: a frameless light-blue window shaped as a rounded body with
// a tail whose tip sits on the mouse, shown after the mouse has rested on a
// registered control of its owner. The owner's mouse moves and button presses
// reach it through an event filter (RelayEvent); CTooltipRelay decides, this
// class runs the two timers and the window.
#pragma once

#include "tessaro/core/AppWindow.h"
#include "tessaro/core/controls/BalloonGeometry.h"
#include "tessaro/core/controls/TooltipRelay.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace tessaro {

class CMyTooltip : public QWidget, public CToolTipTarget {
    Q_OBJECT

public:
    // The dynamic property that carries a control's id in a window (read by the
    // default control-id resolver).
    static constexpr char kControlIdProperty[] = "controlId";
    static inline const QColor kFill{173, 216, 230};
    static inline const QColor kInnerFrame{Qt::white};

    struct TipIcon {
        QPixmap pixmap;
        QPoint hotSpot; // the icon's size is twice this, each cut to 8 bits
        QSize Size() const { return {2 * (hotSpot.x() & 0xFF), 2 * (hotSpot.y() & 0xFF)}; }
    };
    struct TipToolInfo {
        QString szText;
        TipIcon hIcon;
    };

    CMyTooltip();
    ~CMyTooltip() override;

    // Binds the tooltip to its owner window; a second call answers true at once.
    bool Create(QWidget* owner);
    void AddTool(QWidget* control, const QString& text, const TipIcon& icon = {});
    // CToolTipTarget: the control with this id in the owner (a second text replaces the first).
    void AddTool(int controlId, const std::string& text) override;
    // Shows `text` pointing at `point` (none: the cursor) after the show delay.
    void Show(const QString& text, std::optional<QPoint> point = std::nullopt);
    void SetIcon(const TipIcon& icon);
    // One event of the owner or one of its controls.
    void RelayEvent(QObject* receiver, QEvent* event);

    // The text of the tip registered for a control (by widget or by id), or null.
    const TipToolInfo* ToolFor(const QWidget* control) const;
    const CTooltipRelay& Relay() const { return m_relay; }
    BalloonGeometry Geometry() const;

    // Seams: how a control's id is read, where the cursor is and whether the owner
    // is the active window (a test sets them; the defaults ask Qt).
    void SetControlIdResolver(std::function<int(const QWidget*)> resolver);
    void SetCursorSource(std::function<QPoint()> cursor);
    void SetOwnerActiveSource(std::function<bool()> active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTimer(int id);
    void Apply(unsigned timerStartsBefore, bool visibleBefore, unsigned placementsBefore);
    QWidget* ControlAt(QPoint global) const;

    QPointer<QWidget> m_pParentWnd;
    bool m_bHasCreate = false;
    CTooltipRelay m_relay;
    QString m_szText;
    TipIcon m_hIcon;
    // What the balloon on screen was placed for: a new text waits for its own
    // placement, since the window's size and mask are the old text's until then.
    struct Placed {
        QString text;
        TipIcon icon;
        BalloonGeometry geometry;
    };
    Placed m_placed;
    QTimer m_showTimer;
    QTimer m_leaveTimer;
    QHash<const QWidget*, TipToolInfo> m_ToolMap;
    std::map<int, TipToolInfo> m_idTools;
    std::function<int(const QWidget*)> m_controlId;
    std::function<QPoint()> m_cursor;
    std::function<bool()> m_ownerActive;
};

} // namespace tessaro
