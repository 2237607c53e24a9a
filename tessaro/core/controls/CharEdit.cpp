/*
 * Keeps everything that enters the edit box within printable ASCII from "!" to "~". Typed keys are
 * checked one character at a time with CharEditAcceptsChar. Paste, the context menu, the middle
 * button and drops all go through InsertFiltered, which uses CharEditAcceptsText to take or refuse
 * a text whole. Input methods are switched off at construction and again on every focus-in. A
 * commit that still arrives is filtered the same way.
 */
#include "tessaro/core/controls/CharEdit.h"

#include "tessaro/core/controls/CharEditRules.h"
#include "tessaro/core/controls/LineEditMenu.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace tessaro {

namespace {

bool Acceptable(const QString& text) {
    // Code points rather than UTF-16 units are checked, so a character outside the basic plane is
    // refused as one character.
    const QList<uint> chars = text.toUcs4();
    const std::u32string wide(chars.begin(), chars.end());
    return CharEditAcceptsText(wide);
}

} // namespace

CCharEdit::CCharEdit(QWidget* parent) : QLineEdit(parent) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void CCharEdit::InsertFiltered(const QString& text) {
    // A read-only box takes nothing, and an empty text is not inserted.
    if (!isReadOnly() && !text.isEmpty() && Acceptable(text)) {
        insert(text);
    }
}

void CCharEdit::PasteFiltered() {
    InsertFiltered(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

QMenu* CCharEdit::CreateContextMenu() {
    return CreateLineEditMenu(*this, {.removing = true, .paste = [this] { PasteFiltered(); }});
}

void CCharEdit::keyPressEvent(QKeyEvent* event) {
    // Shift+Insert is tested beside QKeySequence::Paste so that both routes go through the filter.
    const bool shiftInsert = event->key() == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier;
    if (event->matches(QKeySequence::Paste) || shiftInsert) {
        PasteFiltered();
        return event->accept();
    }
    const QString text = event->text();
    const bool shortcut =
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    // Backspace, Ctrl/Alt/Meta combinations, keys with no text and single control characters such
    // as Enter pass to QLineEdit unfiltered.
    if (event->key() == Qt::Key_Backspace || shortcut || text.isEmpty() ||
        (text.size() == 1 && text.front().unicode() < 0x20)) {
        return QLineEdit::keyPressEvent(event); // editing keys and shortcuts
    }
    const QList<uint> chars = text.toUcs4();
    // One refused character, such as a space (0x20, not below 0x20), swallows the whole key: the
    // event is accepted without being passed on, so nothing is inserted.
    for (uint c : chars) {
        if (!CharEditAcceptsChar(static_cast<char32_t>(c))) {
            return event->accept(); // dropped
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CCharEdit::focusInEvent(QFocusEvent* event) {
    // Detached again on every focus: only plain characters can be typed.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    QLineEdit::focusInEvent(event);
}

void CCharEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu();
    // The menu pops up without blocking, so it deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CCharEdit::dragEnterEvent(QDragEnterEvent* event) {
    // The drag is accepted only when its text would pass the filter, so the cursor shows the
    // refusal before the drop.
    if (!isReadOnly() && event->mimeData()->hasText() && Acceptable(event->mimeData()->text())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void CCharEdit::dropEvent(QDropEvent* event) {
    if (isReadOnly() || !event->mimeData()->hasText()) {
        return event->ignore();
    }
    // The caret moves to the drop point before inserting. A refused text leaves the box unchanged,
    // but the drop is still accepted as a copy.
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    InsertFiltered(event->mimeData()->text());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CCharEdit::mouseReleaseEvent(QMouseEvent* event) {
    // A middle-button click pastes the primary selection, filtered, only where the clipboard has
    // one; otherwise QLineEdit handles the release.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        InsertFiltered(QGuiApplication::clipboard()->text(QClipboard::Selection));
        return event->accept();
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CCharEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Input methods are off; a commit that still arrives goes through the filter.
    if (event->commitString().isEmpty() || Acceptable(event->commitString())) {
        return QLineEdit::inputMethodEvent(event);
    }
    // A refused commit is rebuilt with only the preedit text and attributes, so the composition
    // display updates but no committed text goes in.
    QInputMethodEvent dropped(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&dropped);
}

} // namespace tessaro
