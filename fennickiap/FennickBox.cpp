#include "fennickiap/FennickBox.h"
#include "fennickiap/FennickIap.h"
#include "qtplatform/HostWindow.h"

#include "ui_FennickBoxDlg.h"

namespace fennickiap {

CFennickboxDlg::CFennickboxDlg(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CFennickboxDlg>()) {
    m_ui->setupUi(this);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

CFennickboxDlg::~CFennickboxDlg() = default;

} // namespace fennickiap

// Only a person closes the box: without a display a person sees, nothing is shown.
QUILLON_EXPORT void FennickBox() {
    qtplatform::RunHostWindow(
        [] {
            fennickiap::CFennickboxDlg dialog;
            dialog.exec();
        },
        qtplatform::Viewer::Person);
}
