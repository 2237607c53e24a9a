// "IC Select" (template 268): the IC to program, from the recently used ones or from
// every IC the driver lists; OK moves the choice to the front of the recent list.
#pragma once

#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/ICSelectModel.h"

#include <memory>
#include <string>

namespace Ui {
class ICSelect;
}

namespace qtview {

class CICSelect final : public CDialogView {
    Q_OBJECT
public:
    // `storedRecent` is the application's recent-IC list; OK writes it back.
    CICSelect(QWidget* parent, DialogServices services, icselect::CICSelectModel model,
              std::string& storedRecent);
    ~CICSelect() override;

    std::string m_strChooseIC;
    const icselect::CICSelectModel& Model() const { return m_model; }

    void accept() override;

private:
    void Refresh();
    std::unique_ptr<Ui::ICSelect> m_ui;
    icselect::CICSelectModel m_model;
    std::string& m_strRecentIC;
};

// The dialog over the application's IC name map and recent list: IDOK with the
// chosen name in `chosen`, IDCANCEL otherwise.
int RunICSelect(CTessaroApp& app, QWidget* parent, DialogServices services, std::string& chosen);

} // namespace qtview
