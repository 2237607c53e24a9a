// The hex editor's view: paints CHexEditModel's state in a fixed-pitch font and
// forwards keys, mouse, wheel, scroll bars and the clipboard to it. After every
// change of the data it emits dataEdited() (the owner marks its file modified),
// then changed().
#pragma once

#include "tessaro/core/controls/HexEditModel.h"

#include <QAbstractScrollArea>
#include <QColor>

#include <cstdint>
#include <span>

class QMenu;

namespace tessaro {

class CHexEdit : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CHexEdit(QWidget* parent = nullptr);
    ~CHexEdit() override;

    CHexEditModel& Model() { return m_model; }
    const CHexEditModel& Model() const { return m_model; }

    // The owner's operations; `redraw` asks for an immediate repaint.
    void SetData(const std::uint8_t* data, std::size_t length, bool redraw = true);
    void SetDirectDataPtr(std::uint8_t* data, std::size_t length, bool redraw = true);
    void SetBytesPerWord(int bytes, bool redraw = true);
    void SetWordsPerRow(int words, bool redraw = true);
    void SetAddressSize(int digits, bool redraw = true);
    void SetShowAddress(bool show, bool redraw = true);
    void SetShowAscii(bool show, bool redraw = true);
    void SetHexColor(QColor background, QColor text, bool redraw = true);
    void SetAsciiColor(QColor background, QColor text, bool redraw = true);
    void SetSelection(long long begin, long long end, bool makeVisible = false, bool redraw = true);
    void SetPartialLockData(bool enable, std::span<const HexLockPair> pairs);
    void SetBootLoaderSize(std::uint16_t words);
    void SetEncodeData(bool encoded);
    void SetIgnorePoint(std::span<const _stIGNORE> ignore);
    void SetMaskMax(std::uint16_t maskMax);
    // Without the multi-line style all words stand in one row, with no scroll bars.
    void SetMultiline(bool multiline);
    void RedrawWindow();

    virtual void SetReadonly(bool readOnly);
    virtual void OnExtendContextMenu(QMenu* menu);

    // The layout for the current font and size (computed when stale).
    const _PAINTING_DETAILS& Details();

public slots:
    void Copy();
    void Cut();
    void Paste();
    void SelectAll();

signals:
    void dataEdited();
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Colors {
        QColor addrText{0xFF, 0x00, 0x00}, addrBack{Qt::white};
        QColor asciiText{Qt::black}, asciiBack{Qt::white};
        QColor hexText{0x00, 0x00, 0xFF}, hexBack{Qt::white};
        QColor notUsedBack{Qt::white};
        QColor ignoredBack{0xCC, 0xCC, 0xCC};
    };

    void Invalidate(bool redraw);
    void EnsureLayout();
    void SyncScrollBars();
    void AfterMove();
    void NotifyEdited();
    void PaintRows(class QPainter& painter);

    CHexEditModel m_model;
    Colors m_colors;
    bool m_bRecalc = true;
    bool m_selecting = false;
    bool m_syncing = false;
    int m_wheelRemainder = 0;
};

} // namespace tessaro
