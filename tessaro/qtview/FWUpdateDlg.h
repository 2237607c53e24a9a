// The "Update F/W" dialog (template 280) as a Qt view over fwupdate::FWUpdateState:
// it shows the two list rows, the revision text, the progress and the status, and
// forwards Start and Quit. Esc and the close box are Quit: they end it while it
// waits, and do nothing while the update runs.
#pragma once

#include "tessaro/mainwindow/WriterDialogs.h"
#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/FWUpdateState.h"

#include <functional>
#include <memory>

class CMainUI;
class CTessaroApp;

namespace fwupdate {
class CFWUpdateDlg;
}

namespace Ui {
class FWUpdateDialog;
}

namespace qtview {

class CFWUpdateView final : public CDialogView {
    Q_OBJECT
public:
    CFWUpdateView(QWidget* parent, DialogServices services, fwupdate::FWUpdateState& state);
    ~CFWUpdateView() override;

    // Start's and Quit's handlers; without a Quit handler Quit ends the dialog with IDCANCEL.
    std::function<void()> onStart;
    std::function<void()> onQuit;

    // Translation of the column heads, buttons and title.
    void Open();
    void ShowState();
    // Esc and the close box.
    void reject() override;

private:
    std::unique_ptr<Ui::FWUpdateDialog> m_ui;
    fwupdate::FWUpdateState& m_state;
};

// Runs the dialog modally over `model`, which OnInitDialog has prepared: IDOK
// when a successful update closed it, IDCANCEL otherwise.
int ExecFWUpdateView(fwupdate::CFWUpdateDlg& model, QWidget* parent, DialogServices services);

// Tool > F/W Update and the firmware check before a download open the update
// dialog while `main` lives; the handlers it replaced come back on destruction.
class ScopedFWUpdateDialog {
public:
    ScopedFWUpdateDialog(CTessaroApp& app, CMainUI& main);
    ~ScopedFWUpdateDialog();
    ScopedFWUpdateDialog(const ScopedFWUpdateDialog&) = delete;
    ScopedFWUpdateDialog& operator=(const ScopedFWUpdateDialog&) = delete;

private:
    mainui::WriterDialogHandlers m_previous;
};

} // namespace qtview
