// A fixed-length, overwrite-only field for identifier values of up to 64 bits,
// shown as hyphen-separated pairs of hex digits (12-34-56-78). Typing overwrites
// digits; nothing shortens, lengthens or pastes into the text.
#pragma once

#include <QLineEdit>

#include <cstdint>

class QMenu;

namespace tessaro {

class CEditForID : public QLineEdit {
    Q_OBJECT

public:
    explicit CEditForID(QWidget* parent = nullptr);

    // 0 when the value does not fit `bits` (1..64) and the text stays; else 1.
    int SetValue(std::uint64_t value, unsigned long bits);
    // 1 and the value when the text's value fits `bits`; else 0, value unchanged.
    int GetValue(std::uint64_t& value, unsigned long bits) const;

    // The context menu without cut, paste and delete (the caller owns it).
    QMenu* CreateContextMenu();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void OnChar(char32_t ch);
};

} // namespace tessaro
