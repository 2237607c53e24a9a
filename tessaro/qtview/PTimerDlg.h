// The P-Timer window (template 253) as a Qt view over ptimer::C38T6: it shows
// what the controller asks for (ptimer::PTimerView) and forwards buttons, check
// boxes, menu commands and the option table's picks to it. The controller reaches
// the main window, the writer and the device database itself.
#pragma once

#include "tessaro/core/App.h"
#include "tessaro/core/controls/MyTooltip.h"
#include "tessaro/qtview/DialogView.h"
#include "tessaro/qtview/TemplateWindow.h"
#include "tessaro/settings/PTimerWindow.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CMainUI;
class QAction;
class QMenu;
class QMenuBar;

namespace Ui {
class PTimer;
}

namespace qtview {

class COptionView;

class CPTimerDlg final : public CDialogView, public ptimer::PTimerView {
    Q_OBJECT
public:
    // On the GUI thread; makes the controller, which loads the option table.
    CPTimerDlg(QWidget* parent, DialogServices services, CMainUI& main);
    ~CPTimerDlg() override;

    // Start-up with the main window's handed-over operation; false when the window
    // has already handed back to the main window.
    bool OnInitDialog();
    // Runs the window modally unless it has already ended.
    void Run();

    ptimer::C38T6& Core() { return *m_core; }
    COptionView& OptionTable() { return *m_otOption; }
    QMenuBar* MenuBar() const { return m_menu->Bar(); }
    // The action of a command in the menu bar, null when the menu lacks it.
    QAction* CommandAction(UINT command) const { return m_menu->Action(command); }
    tessaro::CMyTooltip& Tooltip() { return m_ctlTip; }
    // Calls of the view that came on another thread than the GUI thread (a debug
    // build stops at the first).
    int OffThreadCalls() const { return m_offThreadCalls.load(); }
    bool Ended() const { return m_ended; }

    // ptimer::PTimerView
    void SetText(int id, const std::string& text) override;
    void SetTitle(const std::string& title) override;
    void ShowOptions() override;
    void EnableOptionTable(bool enable) override;
    void EnableControl(int id, bool enable) override;
    void SetCheck(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPos(int pos) override;
    int MessageBox(const std::string& text, const std::string& caption, UINT type) override;
    std::string SaveFileDialog(const std::string& proposedName, const std::string& filter,
                               const std::string& defaultExt) override;
    std::string SelectICDialog() override;
    void SetUILang() override;
    void EndDialog() override;

protected:
    void reject() override;

private:
    void GuiThreadOnly() const;
    void MenuChanged();
    void UpdateToolTip();

    std::unique_ptr<Ui::PTimer> m_ui;
    COptionView* m_otOption = nullptr;
    std::unique_ptr<CMenuStrip> m_menu;
    // The enabling the controller asked for, kept for menus built later.
    std::map<int, bool> m_enabled;
    // The template's captions in English, so that a language switch translates anew.
    Captions m_captions;
    tessaro::CMyTooltip m_ctlTip;
    mutable std::atomic<int> m_offThreadCalls{0};
    bool m_ended = false;
    // Last: made once the widgets exist, gone before they go.
    std::unique_ptr<ptimer::C38T6> m_core;
    // The menu bar shows every change of the recent-file list; gone before the controller.
    RecentFilesWatch m_recentFilesWatch;
};

// Runs the P-Timer window modally in place of the main window with the operation
// the main window handed over (m_nMultiUIOp, m_strMultiUIParam); the window writes
// the operation it hands back into the same fields. What CMainUI's runWindow hook
// calls for window type 7.
void RunPTimerWindow(CMainUI& main);

} // namespace qtview
