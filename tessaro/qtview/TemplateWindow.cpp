/*
 * Gives the windows placed by template coordinates two shared pieces: a record of the English
 * captions of their buttons, labels and group boxes, and a menu bar built from a menu model.
 * CollectCaptions reads the captions once, and TranslateCaptions writes a translation of each
 * stored English text back, so each language switch starts again from English rather than from the
 * last translation. CMenuStrip makes room for its bar when constructed, and Rebuild then replaces
 * its menus from a model. Rebuild records each command's action so that Action can look it up for
 * later enabling or checking. Menu commands reach the caller's `run` function, connected with the
 * window as context.
 */
#include "tessaro/qtview/TemplateWindow.h"
#include "tessaro/qtview/QtText.h"

#include "tessaro/core/AppWindow.h"
#include "tessaro/qtview/ControlText.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>

namespace qtview {

namespace {

// The controls whose captions are English to translate: a combo box's or an
// edit's text is data and never is.
bool HasCaption(const QWidget* control) {
    switch (ControlKindOf(control)) {
    case tessaro::ControlKind::Button:
    case tessaro::ControlKind::GroupBox:
    case tessaro::ControlKind::Label:
        return true;
    default:
        return false;
    }
}

} // namespace

Captions CollectCaptions(QWidget& window) {
    Captions captions;
    // findChildren searches recursively, so captions inside nested containers are collected too.
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (!HasCaption(child))
            continue;
        std::string text = ControlText(child);
        // Controls with an empty caption are left out, so they are never passed to the translator.
        if (!text.empty())
            captions.emplace_back(child, std::move(text));
    }
    return captions;
}

void TranslateCaptions(const Captions& captions,
                       const std::function<std::string(const std::string&)>& translate) {
    // The kind is checked again at translation time, so a stored widget whose kind no longer
    // counts as captioned keeps its text.
    for (const auto& [widget, english] : captions)
        if (HasCaption(widget))
            SetControlText(widget, translate(english));
}

CMenuStrip::CMenuStrip(QDialog& window) : m_window(window) {
    // The bar's height is known once it holds a menu.
    m_bar = new QMenuBar(&window);
    m_bar->addMenu(QStringLiteral("&File"));
    const int barHeight = m_bar->sizeHint().height();
    // The placeholder menu is only for measuring; it is removed at once, and Rebuild adds the real
    // menus.
    m_bar->clear();
    // Only direct children are moved down; the controls nested in them move with their parents.
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != m_bar)
            child->move(child->x(), child->y() + barHeight);
    m_bar->setGeometry(0, 0, window.width(), barHeight);
    window.resize(window.width(), window.height() + barHeight);
    // The window is fixed to its grown size, so the controls keep their template positions below
    // the strip.
    window.setFixedSize(window.size());
}

void CMenuStrip::Rebuild(const tessaro::CMenuModel* model, const std::function<bool(UINT, bool)>& enabled,
                         const std::function<void(UINT)>& run) {
    // The old menus go once nothing shows them any more (a language command runs from one).
    for (QAction* action : m_bar->actions())
        if (QMenu* old = action->menu())
            old->deleteLater();
    m_bar->clear();
    // Clearing the map means Action never returns an entry of a menu that has just been scheduled
    // for deletion.
    m_commands.clear();
    if (model == nullptr)
        return;
    // Top-level items without a popup are skipped; only popups become menus on the bar.
    for (int i = 0; i < model->GetMenuItemCount(); ++i)
        if (const auto* item = model->GetItem(i); item->popup)
            Build(*item->popup, m_bar->addMenu(Q(item->text)), enabled, run);
}

void CMenuStrip::Build(const tessaro::CMenuModel& model, QMenu* menu,
                       const std::function<bool(UINT, bool)>& enabled, const std::function<void(UINT)>& run) {
    // Recurses into submenus, so commands at any depth end up in m_commands.
    for (int i = 0; i < model.GetMenuItemCount(); ++i) {
        const auto* item = model.GetItem(i);
        if (item->separator) {
            menu->addSeparator();
        } else if (item->popup) {
            Build(*item->popup, menu->addMenu(Q(item->text)), enabled, run);
        } else {
            QAction* action = menu->addAction(Q(item->text));
            const UINT command = item->command;
            // A radio item is made checkable so that its mark can show; whether it starts checked
            // comes from item->checked alone.
            action->setCheckable(item->checked || item->radio);
            action->setChecked(item->checked);
            // `enabled` gets the command together with the model's own enabling and returns the
            // enabling actually used.
            action->setEnabled(enabled(command, item->enabled));
            // A command that appears twice keeps only its last action in the map.
            m_commands[command] = action;
            // The lambda holds its own copy of `run`, so it outlives Rebuild's argument; using the
            // window as context drops the connection when the window is destroyed.
            QObject::connect(action, &QAction::triggered, &m_window, [run, command] { run(command); });
        }
    }
}

QAction* CMenuStrip::Action(UINT command) const {
    const auto it = m_commands.find(command);
    return it != m_commands.end() ? it->second : nullptr;
}

} // namespace qtview
