// The smart-programming dialog ("Smart Programming Setting", templates 1004, 1007
// and 1017) as a Qt view: it shows what the widget-free controllers tell it through
// smartdlg::SmartView and forwards the user's input to them. A worker thread
// reaches it only through RunOnGui. While open it has a window handle of its own,
// so the writer's messages that the main window passes on reach the rules on the
// GUI thread, and a WM_COMMAND with a control id presses that control.
#pragma once

#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/SmartDialogRules.h"
#include "tessaro/settings/SmartDialogView.h"

#include <functional>
#include <string>

class QListWidget;

namespace smartdlg {
class CSmartWriterRun;
}

namespace qtview {

class CSmartProgrammingDlg final : public CDialogView, public smartdlg::SmartView {
    Q_OBJECT
public:
    CSmartProgrammingDlg(QWidget* parent, DialogServices services, smartdlg::DialogKind kind);
    ~CSmartProgrammingDlg() override;

    // The controllers, made with this view; `run` is null for the outside host's template.
    void Attach(smartdlg::CSmartDialogRules& rules, smartdlg::CSmartWriterRun* run);
    // Translates the template and makes the window handle findable by its title.
    void OnInitDialog();

    // What the opener does for the buttons that open other dialogs.
    std::function<void(int selectId)> onSelectRange; // 1023, 1025, 1026
    std::function<void()> onSetting;                 // 1037, the user-data editor
    std::function<void()> onLoadConfig;              // 1059
    std::function<void()> onSaveConfig;              // 1060

    // CUiWindow: the handle the writer's messages are sent to.
    HWND GetSafeHwnd() const override { return m_hWnd; }

    // SmartView.
    void SetText(int id, const std::string& text) override;
    void Enable(int id, bool enable) override;
    void Show(int id, bool show) override;
    void Check(int id, int state) override;
    void SetList(int id, const std::vector<std::string>& rows, int selected) override;
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPos(int pos) override;
    void SetMark(int id, bool tick) override;
    int MessageBox(const std::string& text, const std::string& caption, UINT type) override;
    std::optional<std::string> ChooseFolder(const std::string& title) override;
    void RunOnGui(std::function<void()> fn, bool wait) override;

    void accept() override;
    void reject() override;

private:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    void Connect();
    void ConnectSecurity();
    // A security field the user typed in, with its text after the change.
    void OnSecurityEdit(int id, const std::string& text);
    void Forward(const std::function<void()>& action);

    smartdlg::DialogKind m_kind;
    smartdlg::CSmartDialogRules* m_rules = nullptr;
    smartdlg::CSmartWriterRun* m_run = nullptr;
    HWND m_hWnd = nullptr;
    bool m_filling = false;       // lists are being filled: their signals are not input
    bool m_checkingField = false; // a finished field is being checked (its box may take the focus)
};

} // namespace qtview
