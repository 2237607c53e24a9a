/*
 * Adapts the widget-free main-window host to the Qt smart-programming dialog. Services builds the
 * callbacks the base is made with: each warning dialog and the save action runs on the GUI thread
 * through the view's RunOnGui, and the caller blocks until it is answered. UpdatePC routes the
 * counters the same way, so a worker thread's calls touch widgets only from the GUI thread.
 */
#include "tessaro/qtview/SmartMainHost.h"

#include "tessaro/core/App.h"
#include "tessaro/qtview/SmartDlg.h"
#include "tessaro/qtview/WarningDlgs.h"

namespace qtview {

namespace {

// Runs on the GUI thread (at once when called there) and waits for the answer.
bool OnGui(CSmartProgrammingDlg& view, const std::function<bool()>& fn) {
    bool result = false;
    view.RunOnGui([&] { result = fn(); }, true);
    return result;
}

} // namespace

SmartMainHost::SmartMainHost(CTessaroApp& app, CMainUI& main, CSmartProgrammingDlg& view,
                             DialogServices services)
    : CSmartMainHost(app, main, Services(this, view, std::move(services))), m_view(view) {}

smartdlg::ViewServices SmartMainHost::Services(SmartMainHost* self, CSmartProgrammingDlg& view,
                                               DialogServices services) {
    smartdlg::ViewServices s;
    s.confirmRange = [&view, services] {
        return OnGui(view, [&] {
            CRangeWarningDlg dlg(&view, services);
            return dlg.exec() == QDialog::Accepted;
        });
    };
    s.confirmLock = [&view, services](const std::string& info) {
        return OnGui(view, [&] {
            CLockWarningDlg dlg(&view, services, info);
            return dlg.exec() == QDialog::Accepted;
        });
    };
    // An unset saveConfig answers false at once, without a trip to the GUI thread.
    s.saveConfig = [self, &view] { return self->saveConfig && OnGui(view, self->saveConfig); };
    s.dialogHandle = [&view] { return view.GetSafeHwnd(); };
    return s;
}

void SmartMainHost::UpdatePC(DWORD mode, int ok) {
    // The counters are the current window's controls: the dialog's.
    m_view.RunOnGui([&] { CSmartMainHost::UpdatePC(mode, ok); }, true);
}

} // namespace qtview
