// The context menu of the two hex-digit fields: the usual edit commands, with
// paste going through the field's own rules (or nowhere) and the commands that
// would remove text available only where the field allows it.
#pragma once

#include <functional>

class QLineEdit;
class QMenu;

namespace tessaro {

struct LineEditMenuRules {
    bool removing = true;        // undo, redo, cut and delete
    std::function<void()> paste; // empty: paste is offered but disabled
};

// The caller owns the menu. Actions are named "edit-undo", "edit-redo",
// "edit-cut", "edit-copy", "edit-paste", "edit-delete", "select-all".
QMenu* CreateLineEditMenu(QLineEdit& edit, const LineEditMenuRules& rules);

} // namespace tessaro
