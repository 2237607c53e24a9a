// The "Update F/W" dialog (template 280) as a Qt view over fwupdate::FWUpdateState:
// it shows the two list rows, the revision text, the progress and the status, and
// forwards Start and Quit. Esc and the close box never close it.
#pragma once

#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/FWUpdateState.h"

#include <functional>
#include <memory>

namespace Ui {
class FWUpdateDialog;
}

namespace qtview {

class CFWUpdateView final : public CDialogView {
    Q_OBJECT
public:
    CFWUpdateView(QWidget* parent, DialogServices services, fwupdate::FWUpdateState& state);
    ~CFWUpdateView() override;

    // Start's handler; Quit ends the dialog with IDCANCEL.
    std::function<void()> onStart;

    // Translation of the column heads, buttons and title.
    void Open();
    void ShowState();
    void reject() override {} // Esc and the close box do nothing

private:
    std::unique_ptr<Ui::FWUpdateDialog> m_ui;
    fwupdate::FWUpdateState& m_state;
};

} // namespace qtview
