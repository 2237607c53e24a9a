/*
 * Sends every way text can enter this QLineEdit through the shared hex rules (FilterHexInput for
 * whole strings, HexEditAcceptsChar for one character), with m_dwMaxChar and m_bEditIsHexNum. Each
 * call passes the current text length and the length of any selection the new text would replace.
 * The paths are typed keys, the paste shortcuts, the context menu, drops, middle-button selection
 * paste and input-method commits. Anything else, such as Backspace and Ctrl, Alt or Meta
 * shortcuts, goes to QLineEdit unchanged.
 */
#include "tessaro/core/controls/HexadecimalEdit.h"

#include "tessaro/core/controls/LineEditMenu.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

namespace tessaro {

CHexadecimalEdit::CHexadecimalEdit(QWidget* parent) : QLineEdit(parent) {}

void CHexadecimalEdit::InsertFiltered(const QString& text) {
    const qsizetype length = this->text().size();
    const qsizetype replaced = hasSelectedText() ? selectedText().size() : 0;
    // The selection length is passed as well as the whole length because the insertion replaces
    // the selection. FilterHexInput returns the part to insert, and an empty result inserts
    // nothing, which leaves any selection in place.
    const std::string kept = FilterHexInput(text.toStdString(), static_cast<std::size_t>(length),
                                            static_cast<std::size_t>(replaced), m_dwMaxChar, m_bEditIsHexNum);
    if (!kept.empty()) {
        insert(QString::fromStdString(kept));
    }
}

void CHexadecimalEdit::PasteFiltered() {
    if (!isReadOnly()) {
        InsertFiltered(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    }
}

void CHexadecimalEdit::keyPressEvent(QKeyEvent* event) {
    // Shift+Insert needs exactly Shift held, so Ctrl+Shift+Insert is not taken as a paste here.
    const bool shiftInsert = event->key() == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier;
    if (event->matches(QKeySequence::Paste) || shiftInsert) {
        PasteFiltered();
        return event->accept();
    }
    const QString text = event->text();
    const bool shortcut =
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    // Backspace, modifier shortcuts and keys without printable text skip the filter, so deletion,
    // navigation and clipboard or undo shortcuts keep their QLineEdit behaviour.
    if (event->key() == Qt::Key_Backspace || shortcut || text.isEmpty() || !text.front().isPrint()) {
        return QLineEdit::keyPressEvent(event);
    }
    // UCS-4 counts a character outside the Basic Multilingual Plane as one code point, not two
    // UTF-16 units, so it takes the single-character test.
    const QList<uint> chars = text.toUcs4();
    const qsizetype selected = hasSelectedText() ? selectedText().size() : 0;
    if (chars.size() == 1 &&
        !HexEditAcceptsChar(static_cast<std::size_t>(this->text().size()), static_cast<std::size_t>(selected),
                            m_dwMaxChar, m_bEditIsHexNum, static_cast<char32_t>(chars.front()))) {
        // Accepting without calling QLineEdit keeps the refused character out of the text.
        return event->accept(); // dropped
    }
    // A key event that carries several characters is filtered as a whole string and inserted at
    // once.
    if (chars.size() > 1) {
        InsertFiltered(text);
        return event->accept();
    }
    QLineEdit::keyPressEvent(event);
}

QMenu* CHexadecimalEdit::CreateContextMenu() {
    // Enabling removal turns on Undo, Redo, Cut and Delete, and Paste is replaced by the filtered
    // paste.
    return CreateLineEditMenu(*this, {.removing = true, .paste = [this] { PasteFiltered(); }});
}

void CHexadecimalEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu();
    // popup() returns at once, so the menu deletes itself when it closes rather than staying alive
    // until the edit is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CHexadecimalEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (!isReadOnly() && event->mimeData()->hasText()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void CHexadecimalEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (!isReadOnly() && event->mimeData()->hasText()) {
        // Moving the cursor under the pointer during the drag shows where the drop will insert.
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void CHexadecimalEdit::dropEvent(QDropEvent* event) {
    if (isReadOnly() || !event->mimeData()->hasText()) {
        return event->ignore();
    }
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    InsertFiltered(event->mimeData()->text());
    // A copy, never a move: the source keeps its text whatever was taken here.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CHexadecimalEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The event is accepted even when the field is read-only, so QLineEdit never runs its own
    // unfiltered selection paste.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        if (!isReadOnly()) {
            setCursorPosition(cursorPositionAt(event->position().toPoint()));
            InsertFiltered(QGuiApplication::clipboard()->text(QClipboard::Selection));
        }
        return event->accept();
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CHexadecimalEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (event->commitString().isEmpty()) {
        return QLineEdit::inputMethodEvent(event);
    }
    // Only the commit string is filtered. The preedit text and attributes pass through unchanged,
    // and an empty commit goes straight to QLineEdit above.
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    const qsizetype replaced = hasSelectedText() ? selectedText().size() : 0;
    filtered.setCommitString(QString::fromStdString(
        FilterHexInput(event->commitString().toStdString(), static_cast<std::size_t>(text().size()),
                       static_cast<std::size_t>(replaced), m_dwMaxChar, m_bEditIsHexNum)));
    QLineEdit::inputMethodEvent(&filtered);
}

} // namespace tessaro
