// Opening the smart-programming dialog: from the main window's Smart button
// (template 1007 in security mode, 1004 otherwise) and for an outside host through
// ShowSmartBurn (template 1017, with a Qt application made for the call when the
// host process has none). Each builds the controllers over the view, loads what the
// dialog loads when it opens, runs it modally and waits for a writer run to end.
#pragma once

#include "tessaro/qtview/DialogView.h"
#include "tessaro/qtview/SmartDlg.h"
#include "tessaro/qtview/SmartMainHost.h"
#include "tessaro/settings/SmartDialogRules.h"
#include "tessaro/settings/SmartWriterRun.h"

#include <optional>
#include <string>

class QWidget;
class CTessaroApp;
class CMainUI;
class CSmartProgramming;
struct _stBODYINFO;

namespace tessaro {
class CUiWindow;
}
namespace smartburn {
struct DialogRequest;
}

namespace qtview {

// The boot-loader size the "Setting" editor keeps clear: half the ISP boot loader,
// or for an IC without ISP the size its BTP block type stands for (0 for none).
WORD SettingBootloaderSize(const CMainUI& main);

// How one opening of the dialog is set up.
struct SmartOpening {
    CTessaroApp& app;
    CMainUI& main;
    CSmartProgramming& core;
    _GLOBAL_INFO& info;
    const _stBODYINFO& ic; // when it opens; a security Set Writer replaces it (the rules follow)
    smartdlg::DialogSetup setup;
    std::string devType;     // IC edit 1005
    std::string fileType;    // driver edit 1006: the IC's name or the main window's alias
    std::string fileFromIDE; // operation file to load when it opens
};

// One opening: the view, the main window's services and the two controllers, with
// the dialog the application's current window while it lives.
class CSmartSession {
public:
    CSmartSession(QWidget* owner, SmartOpening& opening, DialogServices services);
    // Waits for a writer run (serving its calls meanwhile); the window before is current again.
    ~CSmartSession();
    CSmartSession(const CSmartSession&) = delete;
    CSmartSession& operator=(const CSmartSession&) = delete;

    // Translates, loads what the dialog loads when it opens and shows the set.
    void Open();
    // Runs modally; the dialog's result.
    int Exec();

    CSmartProgrammingDlg& View() { return m_view; }
    smartdlg::CSmartDialogRules& Rules() { return m_rules; }
    smartdlg::CSmartWriterRun* Run() { return m_run ? &*m_run : nullptr; }

private:
    void WaitForRun();

    SmartOpening& m_o;
    // Destroyed in reverse: a writer run first, the view last.
    CSmartProgrammingDlg m_view;
    SmartMainHost m_host;
    smartdlg::CSmartDialogRules m_rules;
    std::optional<smartdlg::CSmartWriterRun> m_run;
    tessaro::CUiWindow* m_previous;
};

// The Smart button; the main window becomes the current window again afterwards.
// The dialog's modal result (3 when the IC has no device description).
int RunSmartProgramming(CTessaroApp& app, CMainUI& main, QWidget* owner, const std::string& detectedIc,
                        bool securityMode);

// ShowSmartBurn's dialog: IDOK or IDCANCEL.
int RunSmartBurnDialog(smartburn::DialogRequest& request);

} // namespace qtview
