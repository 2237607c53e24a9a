/*
 * Two modal confirmations built on generated forms. Each overrides accept so that OK closes the
 * dialog only when the typed word passes its check in icselect. Otherwise it shows an error box
 * and stays open. Cancel rejects at once.
 */
#include "tessaro/qtview/WarningDlgs.h"

#include "tessaro/settings/ICSelectModel.h"
#include "ui_LockWarning.h"
#include "ui_RangeWarning.h"

#include <QPushButton>

namespace qtview {

CLockWarningDlg::CLockWarningDlg(QWidget* parent, DialogServices services, std::string info)
    : CDialogView(parent, std::move(services)), m_strInfo(std::move(info)),
      m_ui(std::make_unique<Ui::LockWarning>()) {
    m_ui->setupUi(this);
    BindControls();
    // The title comes from the form and is passed through T, while the texts below are set from
    // code.
    SetWindowText(T(GetWindowText()));
    SetDlgItemText(1451, T(m_strInfo));
    SetDlgItemText(1453, T("please Enter \"Lock\" in the edit box below"));
    SetDlgItemText(IDC_OK, T("Lock"));
    SetDlgItemText(IDC_CANCEL, T("Cancel"));
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CLockWarningDlg::accept);
    connect(Ctl<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &CLockWarningDlg::reject);
}

CLockWarningDlg::~CLockWarningDlg() = default;

void CLockWarningDlg::accept() {
    // Stored before the check, so m_strLock holds the last text typed even when that text was
    // refused.
    m_strLock = GetDlgItemText(1452);
    if (!icselect::AcceptLockWord(m_strLock)) {
        // The caption stays English, as the error boxes of the writer's own checks do.
        Message(T("Invalid input"), "Error", MB_OK | MB_ICONERROR);
        return;
    }
    QDialog::accept();
}

CRangeWarningDlg::CRangeWarningDlg(QWidget* parent, DialogServices services)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::RangeWarning>()) {
    m_ui->setupUi(this);
    BindControls();
    TranslateDialog();
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CRangeWarningDlg::accept);
    connect(Ctl<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &CRangeWarningDlg::reject);
}

CRangeWarningDlg::~CRangeWarningDlg() = default;

void CRangeWarningDlg::accept() {
    // Unlike the lock dialog, the typed word is checked and not kept.
    if (!icselect::AcceptRangeWord(GetDlgItemText(1505))) {
        Message(T("IDS_INTPUT_ERROR"), T("Error"), MB_OK | MB_ICONERROR);
        return;
    }
    QDialog::accept();
}

} // namespace qtview
