/*
 * Shows the read-lock dialog over a CReadLock model, and the view only mirrors the model's m_view
 * into its controls. Read turns both buttons off, runs the model's read on a worker through
 * RunWorkerServing, and then shows the new state. InstallReadLockDialog installs a readLock
 * identify handler that runs on the GUI thread. That handler builds the model from the family
 * flags and runs the dialog modally, with app.m_pwndControl pointing at it. It returns whether the
 * model read.
 */
#include "tessaro/qtview/ReadLockDlg.h"

#include "qtplatform/GuiThread.h"
#include "tessaro/core/App.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/IdentifyCodeDialogs.h"
#include "ui_ReadLockDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <thread>

namespace qtview {

using namespace readlock;

CReadLockView::CReadLockView(QWidget* parent, DialogServices services, CReadLock& model, ReadLockHost host)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::ReadLockDialog>()), m_model(model),
      m_host(std::move(host)) {
    m_ui->setupUi(this);
    BindControls();
    connect(Ctl<QPushButton>(IDC_READ), &QPushButton::clicked, this, &CReadLockView::OnRead);
    connect(Ctl<QPushButton>(IDC_EXIT), &QPushButton::clicked, this, &CReadLockView::reject);
}

CReadLockView::~CReadLockView() = default;

// Open must come before exec: it translates the dialog, sets the title and fills the controls from
// the model.
void CReadLockView::Open() {
    TranslateDialog();
    SetWindowText(T(kTitle));
    ShowState();
}

void CReadLockView::OnRead() {
    // The read waits for the writer on a worker, while the dialog goes on painting
    // with its buttons off.
    EnableDlgItem(IDC_READ, false);
    EnableDlgItem(IDC_EXIT, false);
    std::thread reader;
    std::atomic<bool> reading{false};
    tessaro::RunWorkerServing(reader, reading, [this] {
        m_model.OnRead(m_host);
        return 0;
    });
    // ShowState re-enables the buttons according to the model's view after the read.
    ShowState();
}

void CReadLockView::ShowState() {
    const ReadLockView& v = m_model.m_view;
    SetDlgItemText(IDC_IDENT, v.ident);
    SetDlgItemText(IDC_CHECKSUM, v.checksum);
    SetDlgItemText(IDC_VERIFY, v.verify);
    // An empty status stays empty instead of being passed to the translator.
    SetDlgItemText(IDC_STATUS, v.status.empty() ? std::string() : T(v.status));
    SetDlgItemText(IDC_FW, v.fw);
    ShowDlgItem(IDC_FW, v.fwVisible);
    EnableDlgItem(IDC_READ, v.readEnabled);
    EnableDlgItem(IDC_EXIT, v.exitEnabled);
}

mainui::IdentifyDialogHandlers InstallReadLockDialog(CTessaroApp& app, CMainUI& main) {
    mainui::IdentifyDialogHandlers handlers = mainui::GetIdentifyDialogHandlers();
    qtplatform::SetOnGuiThread(handlers.readLock, [&app, &main](HWND, const mainui::ReadLockDialogIn& in) {
        // The model is built fresh for each opening from the caller's family flags.
        CReadLock model;
        model.m_family = {.byFlag = in.byFlag,
                          .bType2021 = in.bType2021,
                          .bType31 = in.bType31,
                          .bType26 = in.bType26,
                          .bType8 = in.bType8};
        CReadLockView view(QApplication::activeWindow(), DialogServices::FromApp(app), model,
                           ReadLockHostFor(main));
        view.Open();
        // While open, the writer's messages go to this dialog; the opener takes them back.
        app.m_pwndControl = &view;
        view.exec();
        // The result is true only when the model's m_bRead is nonzero after the dialog closes.
        return mainui::ReadLockDialogOut{model.m_bRead != 0};
    });
    return mainui::SetIdentifyDialogHandlers(std::move(handlers));
}

} // namespace qtview
