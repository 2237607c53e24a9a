/*
 * Keeps the ID pattern's length fixed while the user overwrites hex digits. Every change goes
 * through OnChar, which hands the text, the caret and the character to IdTypeChar and keeps a
 * result only if its length is unchanged. Keys and input-method commits reach OnChar one character
 * at a time. Delete, cut, paste, undo, redo, drops and middle-click paste are swallowed. SetValue
 * and GetValue convert between the text and a value with IdTextForValue and IdValueFromText for a
 * given bit width.
 */
#include "tessaro/core/controls/EditForID.h"

#include "tessaro/core/controls/HexDigitRules.h"
#include "tessaro/core/controls/LineEditMenu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace tessaro {

CEditForID::CEditForID(QWidget* parent) : QLineEdit(parent) {
    // Drops are refused here and again in the drag handlers, so no dragged text can change the
    // pattern.
    setAcceptDrops(false);
}

int CEditForID::SetValue(std::uint64_t value, unsigned long bits) {
    const auto text = IdTextForValue(value, bits);
    if (!text) {
        return 0;
    }
    setText(QString::fromStdString(*text));
    return 1;
}

int CEditForID::GetValue(std::uint64_t& value, unsigned long bits) const {
    // Parsing and range checking are left to IdValueFromText; any failure leaves the caller's
    // value untouched.
    const auto parsed = IdValueFromText(text().toStdString(), bits);
    if (!parsed) {
        return 0;
    }
    value = *parsed;
    return 1;
}

void CEditForID::OnChar(char32_t ch) {
    // The caret: the selection's start (whichever end comes first).
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    const QString before = text();
    // Only ASCII goes through the rule; anything else is no digit and is dropped.
    const char32_t rule = ch < 0x80 ? ch : U'\0';
    // The caret is clamped to 0 so the cast to size_t can never wrap.
    IdTyping typed = IdTypeChar(before.toStdString(), static_cast<std::size_t>(std::max(caret, 0)), rule);
    const QString after = QString::fromStdString(typed.text);
    // A result of another length is discarded, which keeps the pattern intact. The caret is still
    // set from typed.caret either way.
    if (after != before && after.size() == before.size()) {
        setText(after);
    }
    setCursorPosition(static_cast<int>(typed.caret));
}

void CEditForID::keyPressEvent(QKeyEvent* event) {
    // Whatever would remove, insert or restore text other than by overwriting.
    static constexpr QKeySequence::StandardKey kDropped[] = {
        QKeySequence::Delete,
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteCompleteLine,
    };
    // The raw Delete key and Shift+Insert are caught as well as the standard sequences; accepting
    // the event without passing it on makes them do nothing.
    if (std::any_of(std::begin(kDropped), std::end(kDropped),
                    [&](auto key) { return event->matches(key); }) ||
        event->key() == Qt::Key_Delete ||
        (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier)) {
        return event->accept();
    }
    if (event->key() == Qt::Key_Backspace) {
        // Only plain or Shift+Backspace goes through the rule; Ctrl+Backspace and other
        // combinations are swallowed.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::ShiftModifier) {
            OnChar(kCharBackspace);
        }
        return event->accept();
    }
    const QString text = event->text();
    const bool shortcut =
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    // Each code point of printable text goes through OnChar, so a multi-character key event
    // overwrites one position per character.
    if (!shortcut && !text.isEmpty() && text.front().isPrint()) {
        for (uint ch : text.toUcs4()) {
            OnChar(static_cast<char32_t>(ch));
        }
        return event->accept();
    }
    // Moves, selection and copy stay with QLineEdit. Non-printable text such as Enter's carriage
    // return is accepted and dropped.
    if (shortcut || text.isEmpty()) {
        return QLineEdit::keyPressEvent(event); // moves, selection, copy
    }
    event->accept(); // control characters
}

QMenu* CEditForID::CreateContextMenu() {
    // Only copy and select-all: nothing may cut, paste, delete or undo into the pattern.
    return CreateLineEditMenu(*this, {.removing = false, .paste = {}});
}

void CEditForID::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CEditForID::dragEnterEvent(QDragEnterEvent* event) {
    event->ignore();
}
void CEditForID::dropEvent(QDropEvent* event) {
    event->ignore();
}

void CEditForID::mouseReleaseEvent(QMouseEvent* event) {
    // Swallowing the release stops the X11 primary-selection paste.
    if (event->button() == Qt::MiddleButton) {
        return event->accept(); // the selection paste of X11
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CEditForID::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    // The preedit is still shown, while committed characters pass one by one through OnChar under
    // the overwrite rules.
    QInputMethodEvent preeditOnly(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&preeditOnly);
    for (uint ch : commit.toUcs4()) {
        OnChar(static_cast<char32_t>(ch));
    }
}

} // namespace tessaro
