// The Qt main window: the main dialog of MainDialog.ui (control ids as object
// names), its menu bar built from the logic's menu model, the memory tabs with
// the hex editor, and the balloon tooltip. It shows what CMainUI writes and
// hands every click, command, tab change and the close box to the functions it
// is given.
#pragma once

#include "tessaro/core/controls/MyTooltip.h"
#include "tessaro/mainwindow/MainView.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QMenu;
class QMenuBar;
class QAction;

namespace Ui {
class MainDialog;
}

namespace qtview {

class QtMainView final : public QDialog, public mainui::CMainView {
    Q_OBJECT
public:
    explicit QtMainView(QWidget* parent = nullptr);
    ~QtMainView() override;

    // A click on a push button, by control id.
    std::function<void(int id)> onButton;
    // A menu command or accelerator, by command id.
    std::function<void(UINT command)> onCommand;
    // A popup of the menu bar opens (its model popup).
    std::function<void(const tessaro::CMenuModel& popup)> onInitMenuPopup;
    // Another memory tab was chosen.
    std::function<void()> onTabChanged;
    // The close box; the window closes only when the logic lets it.
    std::function<void()> onClose;
    // Where the menu model lives (the logic owns it).
    std::function<tessaro::CMenuModel*()> menuSource;
    // The window became the active one (the open file may have changed on disk meanwhile).
    std::function<void()> onActivate;
    // The user chose an entry of the IC list.
    std::function<void()> onIcChosen;
    // The handle of the logic's window, given to whoever asks this view for one.
    void SetHandle(HWND hwnd) { m_hwnd = hwnd; }

    HWND GetSafeHwnd() const override { return m_hwnd; }
    std::string GetWindowText() const override;
    void SetWindowText(const std::string& text) override;
    std::vector<tessaro::UiControl> GetChildControls() const override;
    std::string GetDlgItemText(int id) const override;
    void SetDlgItemText(int id, const std::string& text) override;
    tessaro::CMenuModel* GetMenu() override { return menuSource ? menuSource() : nullptr; }
    int IsDlgButtonChecked(int id) const override;
    void CheckDlgButton(int id, int checked) override;
    void EnableDlgItem(int id, bool enable) override;
    void ShowDlgItem(int id, bool show) override;
    void AddOutputLine(const std::string& line) override;
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPos(int pos) override;

    void SetTabs(const std::vector<std::string>& captions) override;
    int CurrentTab() const override;
    void ShowHex(const mainui::HexViewUpdate& update) override;
    void SetHexBlue(bool blue) override;
    void SetIcList(const std::vector<std::string>& entries, int selected) override;
    tessaro::CToolTipTarget* ToolTip() override { return m_tooltip.get(); }
    void MenuChanged() override;
    void ShowWindow(bool show) override { setVisible(show); }
    void SetWarningColors(int id, bool warning) override;
    bool HasWarningColors(int id) const override;

    QWidget* Control(int id) const;
    QMenuBar* MenuBar() const { return m_menuBar; }
    // The action of a command in the menu bar, null when the menu lacks it.
    QAction* CommandAction(UINT command) const;
    tessaro::CMyTooltip& Tooltip() { return *m_tooltip; }
    // The rule between the status line's two texts: shown only while both show.
    bool StatusRuleShown() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void UpdateStatusRule();
    void BuildMenu(const tessaro::CMenuModel& model, QMenu* menu, std::vector<int> path);
    void RefreshMenu(const tessaro::CMenuModel& model, std::vector<int> path, std::size_t& next);
    const tessaro::CMenuModel* PopupAt(const std::vector<int>& path) const;

    std::unique_ptr<Ui::MainDialog> m_ui;
    std::map<int, QWidget*> m_controls; // by control id, from the "idc_<id>" object names
    HWND m_hwnd = nullptr;
    QMenuBar* m_menuBar = nullptr;
    std::string m_menuShape;         // the structure the bar was built for
    std::vector<QAction*> m_actions; // every item of the bar, in model order
    std::map<UINT, QAction*> m_commands;
    std::unique_ptr<tessaro::CMyTooltip> m_tooltip;
    bool m_fillingTabs = false;
};

} // namespace qtview
