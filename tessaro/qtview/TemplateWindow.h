// What the windows that stand in for the main window (RFID, P-Timer) share: the
// English captions of their template, kept so a language switch translates from
// them again, and a menu bar that shows the main window's menu structure with the
// window's own enabling and commands.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QDialog;
class QMenu;
class QMenuBar;
class QWidget;

namespace tessaro {
class CMenuModel;
}

namespace qtview {

// The buttons, labels and group boxes of a window with their English captions.
using Captions = std::vector<std::pair<QWidget*, std::string>>;
Captions CollectCaptions(QWidget& window);
void TranslateCaptions(const Captions& captions,
                       const std::function<std::string(const std::string&)>& translate);

// A menu bar over a template placed by coordinates: the bar takes a strip above
// the controls, which move down, and the fixed-size window grows by as much.
class CMenuStrip {
public:
    explicit CMenuStrip(QDialog& window);

    // Rebuilds from the model's popups (none when the model is null): `enabled`
    // decides each command's enabling from the model's, `run` is what it does.
    void Rebuild(const tessaro::CMenuModel* model, const std::function<bool(UINT, bool)>& enabled,
                 const std::function<void(UINT)>& run);
    // The menu entry of a command, or null when the menu has none.
    QAction* Action(UINT command) const;
    QMenuBar* Bar() const { return m_bar; }

private:
    void Build(const tessaro::CMenuModel& model, QMenu* menu, const std::function<bool(UINT, bool)>& enabled,
               const std::function<void(UINT)>& run);

    QDialog& m_window;
    QMenuBar* m_bar = nullptr;
    std::map<UINT, QAction*> m_commands;
};

} // namespace qtview
