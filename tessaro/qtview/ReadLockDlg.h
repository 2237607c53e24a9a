// The "Read locked IC's checksum" dialog (template 301) as a Qt view over
// readlock::CReadLock: it shows the three values, the status and firmware texts,
// and forwards Read; Exit is the dialog's Cancel.
#pragma once

#include "tessaro/mainwindow/IdentifyCodeDialogs.h"
#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/ReadLock.h"

#include <memory>

namespace Ui {
class ReadLockDialog;
}

class CMainUI;

namespace qtview {

class CReadLockView final : public CDialogView {
    Q_OBJECT
public:
    CReadLockView(QWidget* parent, DialogServices services, readlock::CReadLock& model,
                  readlock::ReadLockHost host);
    ~CReadLockView() override;

    // The opening steps: translation and title.
    void Open();
    void OnRead();
    void ShowState();

private:
    std::unique_ptr<Ui::ReadLockDialog> m_ui;
    readlock::CReadLock& m_model;
    readlock::ReadLockHost m_host;
};

// Gives the main window's "Read locked IC's checksum" this dialog, for as long as
// `main` lives; returns the handlers to put back (mainui::SetIdentifyDialogHandlers)
// before it goes.
mainui::IdentifyDialogHandlers InstallReadLockDialog(CTessaroApp& app, CMainUI& main);

} // namespace qtview
