// An edit field that takes only hexadecimal digits (with its flag on) and at most
// a set number of characters, whichever way the text comes in: typing, Ctrl+V,
// Shift+Insert, the context menu, a middle-button paste or a drop.
#pragma once

#include "tessaro/core/controls/HexDigitRules.h"

#include <QLineEdit>

#include <cstdint>

class QMenu;

namespace tessaro {

class CHexadecimalEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CHexadecimalEdit(QWidget* parent = nullptr);

    void SetMaxChar(std::uint32_t maxChar) { m_dwMaxChar = maxChar; }
    std::uint32_t MaxChar() const { return m_dwMaxChar; }
    void SetHexOnly(bool hexOnly) { m_bEditIsHexNum = hexOnly; }
    bool IsHexOnly() const { return m_bEditIsHexNum; }

    // Inserts a text at the cursor (over the selection) through the field's rules.
    void InsertFiltered(const QString& text);
    // Pastes the clipboard through the field's rules.
    void PasteFiltered();
    // The context menu, its Paste going through the field's rules (the caller owns it).
    QMenu* CreateContextMenu();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    std::uint32_t m_dwMaxChar = kNoCharLimit;
    bool m_bEditIsHexNum = true;
};

} // namespace tessaro
