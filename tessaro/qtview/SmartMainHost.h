// The smart-programming dialog's main-window host (smartdlg::CSmartMainHost) for the
// Qt dialog: the range and lock warnings shown over the dialog, "Save Config", the
// dialog's window handle for Brisalt, and the counters (the current window's
// controls) written on the GUI thread also when a writer run counts from its worker.
#pragma once

#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/SmartDialogMainHost.h"

#include <functional>

class CTessaroApp;
class CMainUI;

namespace qtview {

class CSmartProgrammingDlg;

class SmartMainHost final : public smartdlg::CSmartMainHost {
public:
    SmartMainHost(CTessaroApp& app, CMainUI& main, CSmartProgrammingDlg& view, DialogServices services);

    // "Save Config" of the dialog (the closing prompt's Yes runs it too).
    std::function<bool()> saveConfig;

    void UpdatePC(DWORD mode, int ok) override;

private:
    // What the base is made with; `self` is read only when a service runs.
    static smartdlg::ViewServices Services(SmartMainHost* self, CSmartProgrammingDlg& view,
                                           DialogServices services);

    CSmartProgrammingDlg& m_view;
};

} // namespace qtview
