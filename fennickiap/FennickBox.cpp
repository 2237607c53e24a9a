#include "fennickiap/FennickBox.h"
#include "fennickiap/FennickIap.h"

#include "ui_FennickBoxDlg.h"

#include <QApplication>

namespace fennickiap {

CFennickboxDlg::CFennickboxDlg(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CFennickboxDlg>()) {
    m_ui->setupUi(this);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

CFennickboxDlg::~CFennickboxDlg() = default;

} // namespace fennickiap

// A host without a QApplication gets one for the call.
QUILLON_EXPORT void FennickBox() {
    std::unique_ptr<QApplication> own;
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "fennickiap";
        static char* argv[] = {name, nullptr};
        own = std::make_unique<QApplication>(argc, argv);
    }
    fennickiap::CFennickboxDlg dialog;
    dialog.exec();
}
