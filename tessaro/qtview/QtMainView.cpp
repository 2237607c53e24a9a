// The Qt main window (see QtMainView.h).
#include "tessaro/qtview/QtMainView.h"

#include "tessaro/qtview/ControlText.h"
#include "tessaro/qtview/OutputList.h"

#include "tessaro/core/controls/HexEdit.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "ui_MainDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>

namespace qtview {

namespace {

constexpr int kOutputList = 1020;
constexpr int kProgress = 1015;
constexpr int kTabs = 1018;
constexpr int kHexEdit = 1017;
constexpr int kIcList = 1033;
constexpr int kOperationTime = mainui::IDC_OP_TIME;
constexpr int kDriverVersion = mainui::IDC_DRIVER_INFO;
// Pixels of the two spacers beside the time and driver rule while both labels show.
constexpr int kStatusGap = 8;

// The structure of a menu model, so an unchanged structure is refreshed in place.
void Shape(const tessaro::CMenuModel& model, std::string& out) {
    // Writes "-" for a separator, a parenthesised list for a popup and the command id for an
    // entry, each followed by a comma: a popup of command 5, a separator and command 7 gives
    // "(5,-,7,),". Texts and states are left out, so relabelling or checking an entry is no change
    // of structure.
    for (int i = 0; i < model.GetMenuItemCount(); ++i) {
        const auto* item = model.GetItem(i);
        if (item->separator) {
            out += "-,";
        } else if (item->popup) {
            out += "(";
            Shape(*item->popup, out);
            out += "),";
        } else {
            out += std::to_string(item->command) + ",";
        }
    }
}

} // namespace

QtMainView::QtMainView(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::MainDialog>()),
      m_tooltip(std::make_unique<tessaro::CMyTooltip>()) {
    m_ui->setupUi(this);
    m_menuBar = new QMenuBar(this);
    layout()->setMenuBar(m_menuBar);
    for (QWidget* child : findChildren<QWidget*>()) {
        const QString name = child->objectName();
        if (!name.startsWith("idc_")) {
            continue;
        }
        // The number after the "idc_" prefix: "idc_1020" gives 1020, while a non-numeric suffix
        // gives 0.
        const int id = name.mid(4).toInt();
        m_controls[id] = child;
        child->setProperty(tessaro::CMyTooltip::kControlIdProperty, id);
        // Push buttons, check boxes and radio buttons alike: the logic reads the
        // new check state itself.
        if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            // Any callback may be unset; each click is then dropped.
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                if (onButton) {
                    onButton(id);
                }
            });
        }
    }
    if (auto* tabs = qobject_cast<QTabBar*>(Control(kTabs))) {
        connect(tabs, &QTabBar::currentChanged, this, [this] {
            // m_fillingTabs is set while SetTabs rebuilds the bar, so its removals and additions
            // do not report a tab change.
            if (!m_fillingTabs && onTabChanged) {
                onTabChanged();
            }
        });
    }
    if (auto* combo = qobject_cast<QComboBox*>(Control(kIcList))) {
        // Only the user's choice: filling the list does not count.
        connect(combo, &QComboBox::activated, this, [this] {
            if (onIcChosen) {
                onIcChosen();
            }
        });
    }
    if (auto* hex = qobject_cast<tessaro::CHexEdit*>(Control(kHexEdit))) {
        hex->SetReadonly(true);
        hex->setFont(QFont("Courier New", 9));
    }
    m_tooltip->Create(this);
    // The rule starts hidden unless both labels already carry text.
    UpdateStatusRule();
}

bool QtMainView::StatusRuleShown() const {
    // isHidden, not isVisible, so the answer does not depend on whether the window itself is shown
    // yet.
    return !m_ui->timeDriverRule->isHidden();
}

void QtMainView::UpdateStatusRule() {
    // A label counts only if it exists, is not hidden and holds something other than spaces, tabs
    // and newlines.
    const auto shows = [this](int id) {
        QWidget* label = Control(id);
        return label != nullptr && !label->isHidden() &&
               ControlText(label).find_first_not_of(" \t\n") != std::string::npos;
    };
    const bool both = shows(kOperationTime) && shows(kDriverVersion);
    m_ui->timeDriverRule->setVisible(both);
    // Without both labels the rule hides and both gaps shrink to zero, so no empty space is left
    // beside a single label.
    const int gap = both ? kStatusGap : 0;
    for (QSpacerItem* spacer : {m_ui->timeDriverGap, m_ui->driverGap}) {
        spacer->changeSize(gap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    // The layout would keep the old spacer sizes without this.
    m_ui->statusLayout->invalidate();
}

QtMainView::~QtMainView() = default;

QWidget* QtMainView::Control(int id) const {
    const auto it = m_controls.find(id);
    return it != m_controls.end() ? it->second : nullptr;
}

std::string QtMainView::GetWindowText() const {
    return windowTitle().toStdString();
}

void QtMainView::SetWindowText(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

std::vector<tessaro::UiControl> QtMainView::GetChildControls() const {
    std::vector<tessaro::UiControl> out;
    for (const auto& [id, widget] : m_controls) {
        out.push_back({id, ControlKindOf(widget)});
    }
    return out;
}

std::string QtMainView::GetDlgItemText(int id) const {
    return ControlText(Control(id));
}

void QtMainView::SetDlgItemText(int id, const std::string& text) {
    SetControlText(Control(id), text);
    // Only these two labels bear on the rule.
    if (id == kOperationTime || id == kDriverVersion) {
        UpdateStatusRule();
    }
}

int QtMainView::IsDlgButtonChecked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(Control(id));
    return b != nullptr && b->isChecked() ? 1 : 0;
}

void QtMainView::CheckDlgButton(int id, int checked) {
    // Push buttons and other non-checkable buttons are left unchanged.
    if (auto* b = qobject_cast<QAbstractButton*>(Control(id)); b != nullptr && b->isCheckable()) {
        // Radio buttons of one group: clearing needs the group's exclusivity off.
        const bool exclusive = b->autoExclusive();
        b->setAutoExclusive(false);
        b->setChecked(checked != 0);
        // The group's exclusivity is restored after the change.
        b->setAutoExclusive(exclusive);
    }
}

void QtMainView::EnableDlgItem(int id, bool enable) {
    if (QWidget* w = Control(id)) {
        w->setEnabled(enable);
    }
}

void QtMainView::ShowDlgItem(int id, bool show) {
    if (QWidget* w = Control(id)) {
        w->setVisible(show);
    }
    if (id == kOperationTime || id == kDriverVersion) {
        UpdateStatusRule();
    }
}

void QtMainView::AddOutputLine(const std::string& line) {
    // A missing or differently typed control drops the line.
    if (auto* list = qobject_cast<OutputList*>(Control(kOutputList))) {
        list->AddLine(QString::fromStdString(line));
    }
}

void QtMainView::SetProgressRange(int lower, int upper) {
    if (auto* bar = qobject_cast<QProgressBar*>(Control(kProgress))) {
        bar->setRange(lower, upper);
    }
}

void QtMainView::SetProgressPos(int pos) {
    if (auto* bar = qobject_cast<QProgressBar*>(Control(kProgress))) {
        bar->setValue(pos);
    }
}

void QtMainView::SetTabs(const std::vector<std::string>& captions) {
    auto* tabs = qobject_cast<QTabBar*>(Control(kTabs));
    if (tabs == nullptr) {
        return;
    }
    // Covers the removals, additions and the current-index change; afterwards the first tab is
    // current, or none (-1) when there are no captions.
    m_fillingTabs = true;
    while (tabs->count() > 0) {
        tabs->removeTab(0);
    }
    for (const std::string& caption : captions) {
        tabs->addTab(QString::fromStdString(caption));
    }
    tabs->setCurrentIndex(captions.empty() ? -1 : 0);
    m_fillingTabs = false;
}

int QtMainView::CurrentTab() const {
    auto* tabs = qobject_cast<QTabBar*>(Control(kTabs));
    // -1 both without tab bar and without tabs.
    return tabs != nullptr ? tabs->currentIndex() : -1;
}

void QtMainView::ShowHex(const mainui::HexViewUpdate& u) {
    auto* hex = qobject_cast<tessaro::CHexEdit*>(Control(kHexEdit));
    if (hex == nullptr) {
        return;
    }
    const mainui::HexViewSettings& s = u.settings;
    // Updates are off while the many settings change, then the control is redrawn once at the end.
    hex->setUpdatesEnabled(false);
    hex->SetEncodeData(u.encoded);
    hex->SetAddressSize(s.addressDigits, false);
    hex->SetBytesPerWord(s.bytesPerWord, false);
    hex->SetWordsPerRow(s.wordsPerRow, false);
    hex->SetShowAddress(true, false);
    hex->SetShowAscii(s.showAscii, false);
    // Only the white-on-black case sets ASCII colours; otherwise the previous colours stay.
    if (s.asciiWhiteOnBlack) {
        hex->SetAsciiColor(Qt::black, Qt::white, false);
    }
    std::vector<tessaro::HexLockPair> pairs;
    for (const auto& [first, last] : u.lockRanges) {
        pairs.push_back({first, last});
    }
    // Partial locking is on only when the setting asks for it and there is at least one range.
    hex->SetPartialLockData(s.partialLock && !pairs.empty(), pairs);
    hex->SetBootLoaderSize(s.blSizeWords);
    std::vector<_stIGNORE> ignore;
    for (const auto& [offset, mask] : u.ignore) {
        ignore.push_back({offset, mask});
    }
    hex->SetIgnorePoint(ignore);
    hex->SetData(u.data.data(), u.data.size(), false);
    hex->setUpdatesEnabled(true);
    hex->RedrawWindow();
}

void QtMainView::SetHexBlue(bool blue) {
    if (auto* hex = qobject_cast<tessaro::CHexEdit*>(Control(kHexEdit))) {
        // Blue or red digits, always on white.
        hex->SetHexColor(blue ? QColor(0, 0, 0xFF) : QColor(0xFF, 0, 0), Qt::white);
    }
}

void QtMainView::SetWarningColors(int id, bool warning) {
    QWidget* control = Control(id);
    if (control == nullptr) {
        return;
    }
    // Red on yellow while warning; otherwise the dialog's own palette again.
    QPalette palette = this->palette();
    if (warning) {
        palette.setColor(QPalette::WindowText, QColor(0xFF, 0, 0));
        palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0));
    }
    control->setPalette(palette);
    // Without auto-fill the yellow Window colour would not be painted; HasWarningColors also
    // relies on this flag.
    control->setAutoFillBackground(warning);
    control->update();
}

bool QtMainView::HasWarningColors(int id) const {
    const QWidget* control = Control(id);
    return control != nullptr && control->autoFillBackground() &&
           control->palette().color(QPalette::WindowText) == QColor(0xFF, 0, 0);
}

void QtMainView::SetIcList(const std::vector<std::string>& entries, int selected) {
    if (auto* combo = qobject_cast<QComboBox*>(Control(kIcList))) {
        combo->clear();
        for (const std::string& entry : entries) {
            combo->addItem(QString::fromStdString(entry));
        }
        // A selection of -1 leaves the box without a current entry.
        combo->setCurrentIndex(selected);
    }
}

// ---- the menu bar ------------------------------------------------------------------

const tessaro::CMenuModel* QtMainView::PopupAt(const std::vector<int>& path) const {
    // Follows the item positions from the current model; null when no source is set or a step
    // finds no submenu.
    const tessaro::CMenuModel* model = menuSource ? menuSource() : nullptr;
    for (const int pos : path) {
        model = model != nullptr ? model->GetSubMenu(pos) : nullptr;
    }
    return model;
}

void QtMainView::BuildMenu(const tessaro::CMenuModel& model, QMenu* menu, std::vector<int> path) {
    // The path is captured by value and the popup looked up anew on each show, so the callback
    // sees the model as it is then.
    connect(menu, &QMenu::aboutToShow, this, [this, path] {
        if (const tessaro::CMenuModel* popup = PopupAt(path); popup != nullptr && onInitMenuPopup) {
            onInitMenuPopup(*popup);
        }
    });
    for (int i = 0; i < model.GetMenuItemCount(); ++i) {
        const auto* item = model.GetItem(i);
        if (item->separator) {
            // Every entry's action is stored depth-first, the same order RefreshMenu walks.
            m_actions.push_back(menu->addSeparator());
        } else if (item->popup) {
            QMenu* sub = menu->addMenu(QString::fromStdString(item->text));
            m_actions.push_back(sub->menuAction());
            auto subPath = path;
            subPath.push_back(i);
            BuildMenu(*item->popup, sub, subPath);
        } else {
            QAction* action = menu->addAction(QString::fromStdString(item->text));
            const UINT command = item->command;
            m_actions.push_back(action);
            m_commands[command] = action;
            connect(action, &QAction::triggered, this, [this, command] {
                if (onCommand) {
                    onCommand(command);
                }
            });
        }
    }
}

void QtMainView::RefreshMenu(const tessaro::CMenuModel& model, std::vector<int> path, std::size_t& next) {
    // Walks the model and m_actions in step through next; this matches only because the structure
    // equals the one the actions were built from, and stops when the actions run out.
    for (int i = 0; i < model.GetMenuItemCount() && next < m_actions.size(); ++i) {
        const auto* item = model.GetItem(i);
        QAction* action = m_actions[next++];
        if (item->separator) {
            // A separator still uses up its slot in m_actions.
            continue;
        }
        action->setText(QString::fromStdString(item->text));
        action->setEnabled(item->enabled);
        if (!item->popup) {
            // Entries that are checked or radio become checkable.
            action->setCheckable(item->checked || item->radio);
            if (item->radio && action->actionGroup() == nullptr) {
                // Entries that exclude each other: one radio group per popup.
                auto* menu = qobject_cast<QMenu*>(action->parent());
                // An existing direct child group of the popup is reused, so every radio entry of
                // one popup joins the same group.
                QActionGroup* group =
                    menu != nullptr ? menu->findChild<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly)
                                    : nullptr;
                if (menu != nullptr && group == nullptr) {
                    group = new QActionGroup(menu);
                }
                if (group != nullptr) {
                    group->addAction(action);
                }
            }
            action->setChecked(item->checked);
        } else {
            auto subPath = path;
            subPath.push_back(i);
            RefreshMenu(*item->popup, subPath, next);
        }
    }
}

void QtMainView::MenuChanged() {
    const tessaro::CMenuModel* model = menuSource ? menuSource() : nullptr;
    if (model == nullptr) {
        return;
    }
    std::string shape;
    Shape(*model, shape);
    // Only a changed structure rebuilds the bar; otherwise texts, enabling and checks are
    // refreshed on the existing actions.
    if (shape != m_menuShape) {
        // A new structure: the old menus go once nothing shows them any more.
        for (QAction* action : m_menuBar->actions()) {
            if (QMenu* old = action->menu()) {
                // deleteLater, because an old menu may still be showing or handling an event.
                old->deleteLater();
            }
        }
        m_menuBar->clear();
        m_actions.clear();
        m_commands.clear();
        for (int i = 0; i < model->GetMenuItemCount(); ++i) {
            const auto* item = model->GetItem(i);
            // Only popups go onto the menu bar.
            if (!item->popup) {
                continue;
            }
            QMenu* menu = m_menuBar->addMenu(QString::fromStdString(item->text));
            m_actions.push_back(menu->menuAction());
            BuildMenu(*item->popup, menu, {i});
        }
        // Shortcuts are attached after the build, since they find actions through m_commands; a
        // command not in the menu gets none.
        for (const mainui::Accelerator& accel : mainui::AcceleratorTable()) {
            if (QAction* action = CommandAction(accel.command)) {
                action->setShortcut(QKeySequence(
                    QString::fromLatin1(accel.keys.data(), static_cast<int>(accel.keys.size()))));
            }
        }
        m_menuShape = shape;
    }
    // Runs after a rebuild too, which is what sets the new actions' enabling and checks.
    std::size_t next = 0;
    RefreshMenu(*model, {}, next);
}

QAction* QtMainView::CommandAction(UINT command) const {
    const auto it = m_commands.find(command);
    return it != m_commands.end() ? it->second : nullptr;
}

void QtMainView::closeEvent(QCloseEvent* event) {
    // The logic decides: it refuses while the writer runs and ends the loop otherwise.
    event->ignore();
    if (onClose) {
        onClose();
    }
}

void QtMainView::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Only on becoming active, not on losing activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && onActivate) {
        onActivate();
    }
}

void QtMainView::keyPressEvent(QKeyEvent* event) {
    // The main window leaves out a dialog's keyboard navigation: Escape does not
    // end it (only Exit and the close box do), so a stray key press never quits
    // the program or asks to save a file the user meant to keep working on.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape with a modifier still reaches QDialog's handling.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Left empty so the dialog never closes itself through reject.
void QtMainView::reject() {
    // What a dialog does on Escape; the main window ends only through the logic
    // (Exit, the close box), never by being rejected.
}

} // namespace qtview
