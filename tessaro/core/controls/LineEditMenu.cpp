/*
 * Builds a context menu for a QLineEdit with Undo, Redo, Cut, Copy, Paste, Delete and Select All.
 * Undo, Redo, Cut and Delete need rules.removing and a writable field, and Paste runs the caller's
 * rules.paste callback. Each item is enabled from the edit's state at the moment the menu is
 * built.
 */
#include "tessaro/core/controls/LineEditMenu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>

namespace tessaro {

QMenu* CreateLineEditMenu(QLineEdit& edit, const LineEditMenuRules& rules) {
    // The edit is the parent, so a menu the caller never deletes is still freed along with the
    // edit.
    auto* menu = new QMenu(&edit);
    const bool writable = !edit.isReadOnly();
    const bool selected = edit.hasSelectedText();
    // An item with no callback is always disabled. For example, an empty rules.paste gives a grey
    // Paste. Using the edit as the connection context drops the slot if the edit is destroyed.
    auto add = [&](const char* name, const QString& text, QKeySequence::StandardKey key, bool enabled,
                   std::function<void()> run) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(QKeySequence(key));
        action->setEnabled(enabled && run != nullptr);
        if (run) {
            QObject::connect(action, &QAction::triggered, &edit, std::move(run));
        }
    };
    QLineEdit* e = &edit;
    add("edit-undo", QLineEdit::tr("&Undo"), QKeySequence::Undo,
        rules.removing && writable && e->isUndoAvailable(), [e] { e->undo(); });
    add("edit-redo", QLineEdit::tr("&Redo"), QKeySequence::Redo,
        rules.removing && writable && e->isRedoAvailable(), [e] { e->redo(); });
    menu->addSeparator();
    add("edit-cut", QLineEdit::tr("Cu&t"), QKeySequence::Cut, rules.removing && writable && selected,
        [e] { e->cut(); });
    add("edit-copy", QLineEdit::tr("&Copy"), QKeySequence::Copy, selected, [e] { e->copy(); });
    // The clipboard is read once here, so a clipboard change while the menu is open does not
    // update the Paste item.
    add("edit-paste", QLineEdit::tr("&Paste"), QKeySequence::Paste,
        writable && !QGuiApplication::clipboard()->text().isEmpty(), rules.paste);
    add("edit-delete", QLineEdit::tr("Delete"), QKeySequence::Delete, rules.removing && writable && selected,
        [e] { e->del(); });
    menu->addSeparator();
    add("select-all", QLineEdit::tr("Select All"), QKeySequence::SelectAll, !e->text().isEmpty(),
        [e] { e->selectAll(); });
    return menu;
}

} // namespace tessaro
