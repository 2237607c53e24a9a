// The "Identification Code" dialog (template 300) as a Qt view over
// identify::CIdentifyCodeModel. OK stays disabled for the opener's wait, counted
// down by a one-second timer that tests replace with their own ticks.
#pragma once

#include "tessaro/core/controls/MyTooltip.h"
#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/IdentifyCodeModel.h"

#include <QTimer>

#include <memory>

namespace Ui {
class IdentifyCode;
}

namespace qtview {

class CIdentifyCodeL final : public CDialogView {
    Q_OBJECT
public:
    CIdentifyCodeL(QWidget* parent, DialogServices services);
    ~CIdentifyCodeL() override;

    // The opener's fields: set before Open(), read after OK.
    identify::CIdentifyCodeModel m_model;

    // The opening steps (called by exec). With `startTimer` false no real timer
    // runs and OnTimer is the caller's to call.
    void Open(bool startTimer = true);
    int exec() override;
    void accept() override;
    void OnTimer();
    void ShowState();

private:
    void Click(int id);
    void ApplyShowPassword();

    std::unique_ptr<Ui::IdentifyCode> m_ui;
    tessaro::CMyTooltip m_ctlTip;
    QTimer m_timer;
    int m_nCurrentID = 0;
};

} // namespace qtview
