#include "tessaro/qtview/FWUpdateDlg.h"

#include "qtplatform/GuiThread.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/settings/FWUpdateDlg.h"

#include "ui_FWUpdateDialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <thread>

namespace qtview {

using namespace fwupdate;

CFWUpdateView::CFWUpdateView(QWidget* parent, DialogServices services, FWUpdateState& state)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::FWUpdateDialog>()), m_state(state) {
    m_ui->setupUi(this);
    BindControls();
    connect(Ctl<QPushButton>(IDC_START), &QPushButton::clicked, this, [this] {
        if (onStart)
            onStart();
    });
    connect(Ctl<QPushButton>(IDC_QUIT), &QPushButton::clicked, this, [this] {
        if (onQuit)
            onQuit();
        else
            done(IDCANCEL);
    });
}

CFWUpdateView::~CFWUpdateView() = default;

void CFWUpdateView::Open() {
    TranslateDialog();
    SetWindowText(T("Update F/W"));
    if (m_state.message == kTextPressStart)
        m_state.message = T(kTextPressStart);
    auto* list = Ctl<QTreeWidget>(IDC_FW_LIST);
    QTreeWidgetItem* head = list->headerItem();
    for (int c = 0; c < 3; ++c)
        head->setText(c, QString::fromStdString(T(head->text(c).toStdString())));
    // "Name" 200 pixels, the two version columns half of the rest each, less 5.
    const int rest = list->viewport()->width() - 200;
    list->setColumnWidth(0, 200);
    list->setColumnWidth(1, rest / 2 - 5);
    list->setColumnWidth(2, rest / 2 - 5);
    while (list->topLevelItemCount() < 2)
        list->addTopLevelItem(new QTreeWidgetItem(list));
    ShowState();
}

void CFWUpdateView::reject() {
    // A modal window that ignores Esc and its close box holds the main window's
    // menus and close for as long as it is left open, and a user who escaped it
    // takes it for gone: they do what Quit does, and nothing while Quit is off
    // (the update runs and must not be abandoned).
    if (!m_state.quitEnabled)
        return;
    if (onQuit)
        onQuit();
    else
        done(IDCANCEL);
}

void CFWUpdateView::ShowState() {
    auto* list = Ctl<QTreeWidget>(IDC_FW_LIST);
    for (int r = 0; r < 2 && r < list->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = list->topLevelItem(r);
        item->setText(0, QString::fromStdString(m_state.rows[r].name));
        item->setText(1, QString::fromStdString(m_state.rows[r].current));
        item->setText(2, QString::fromStdString(m_state.rows[r].next));
    }
    auto* revised = Ctl<QPlainTextEdit>(IDC_REVISED);
    if (revised->toPlainText().toStdString() != m_state.revised)
        revised->setPlainText(QString::fromStdString(m_state.revised));
    auto* bar = Ctl<QProgressBar>(IDC_PROGRESS);
    bar->setRange(m_state.rangeLow, m_state.rangeHigh);
    bar->setValue(m_state.position);
    SetDlgItemText(IDC_MESSAGE, m_state.message);
    EnableDlgItem(IDC_START, m_state.startEnabled);
    EnableDlgItem(IDC_QUIT, m_state.quitEnabled);
}

int ExecFWUpdateView(fwupdate::CFWUpdateDlg& model, QWidget* parent, DialogServices services) {
    CFWUpdateView view(parent, std::move(services), model.m_state);
    view.onStart = [&] {
        model.OnStart();
        view.ShowState();
    };
    view.onQuit = [&] { model.OnExit(); };
    model.onChanged = [&] { view.ShowState(); };
    model.onEnd = [&](int result) { view.done(result); };
    view.Open();
    view.exec();
    // Nothing of the update may outlive the view it reports to.
    model.WaitForUpdate();
    model.onChanged = nullptr;
    model.onEnd = nullptr;
    return model.Result() == IDOK ? IDOK : IDCANCEL;
}

namespace {

int RunFWUpdate(CTessaroApp& app, CMainUI& main, int warningColor, bool closeAfterUpdate) {
    // Only the window's own thread shows it; the window-less object, which runs
    // on a thread of its own, declines the update.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return IDCANCEL;
    CFWUpdateDlg model(app, FWUpdateHostFor(main));
    model.m_bFwTypeChange = warningColor;
    if (closeAfterUpdate)
        model.SetCloseAfterUpdaterOK();
    // A writer that cannot be updated ends the dialog before it shows. What the
    // dialog shows it reads from the writer: on a worker, while this thread goes on
    // serving the windows.
    // No operation of the window starts meanwhile (the opener may hold its busy flag already).
    const bool held = tessaro::ClaimBusyToken(main.m_bProgCmdToken);
    std::thread reader;
    std::atomic<bool> reading{false};
    const int opened = tessaro::RunWorkerServing(reader, reading, [&model] { return model.OnInitDialog(); });
    if (held)
        main.m_bProgCmdToken.store(0);
    if (!opened)
        return IDCANCEL;
    return ExecFWUpdateView(model, QApplication::activeWindow(), DialogServices::FromApp(app));
}

} // namespace

ScopedFWUpdateDialog::ScopedFWUpdateDialog(CTessaroApp& app, CMainUI& main) {
    mainui::WriterDialogHandlers handlers = mainui::GetWriterDialogHandlers();
    // The firmware check before a download asks from the download's worker thread.
    qtplatform::SetOnGuiThread(handlers.firmwareUpdate, [&app, &main](int warningColor, bool updateNow) {
        return RunFWUpdate(app, main, warningColor, updateNow);
    });
    m_previous = mainui::SetWriterDialogHandlers(std::move(handlers));
}

ScopedFWUpdateDialog::~ScopedFWUpdateDialog() {
    mainui::SetWriterDialogHandlers(std::move(m_previous));
}

} // namespace qtview
