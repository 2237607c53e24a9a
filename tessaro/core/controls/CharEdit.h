// An edit box for identification codes: only printable ASCII from "!" to "~" goes
// in, whether typed, pasted (Ctrl+V, Shift+Insert, the context menu, the middle
// button) or dropped, and no input method is attached to it.
#pragma once

#include <QLineEdit>

class QMenu;

namespace tessaro {

class CCharEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CCharEdit(QWidget* parent = nullptr);

    // Inserts a text at the cursor unless a character of it is refused.
    void InsertFiltered(const QString& text);
    void PasteFiltered();
    // The context menu, its Paste going through the filter (the caller owns it).
    QMenu* CreateContextMenu();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};

} // namespace tessaro
