// The adapter box: a modal dialog with the product list, the progress bar, the
// status text and "Close". Nothing fills the list, the bar or the text, so the
// view has no rules beyond closing.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CFennickboxDlg;
}

namespace fennickiap {

class CFennickboxDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFennickboxDlg(QWidget* parent = nullptr);
    ~CFennickboxDlg() override;

private:
    std::unique_ptr<Ui::CFennickboxDlg> m_ui;
};

} // namespace fennickiap
