// The "User Specified Data" dialog (template 1014) as a Qt view over
// userdata::CSpecialDataModel: it shows the three entries, forwards every click
// and edit, opens the small dialogs and, on OK, rewrites the caller's settings.
#pragma once

#include "tessaro/core/controls/MyTooltip.h"
#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/UserDataEditor.h"

#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class SpecialData;
}

namespace qtview {

class CSpecialData final : public CDialogView {
    Q_OBJECT
public:
    CSpecialData(QWidget* parent, DialogServices services, userdata::EditorContext context);
    ~CSpecialData() override;

    // The caller's settings: rewritten on OK only. The dialog refuses to open without them.
    _SPECIAL_DATA* m_pSP = nullptr;

    // Fills the dialog from m_pSP (the opening steps); false without settings.
    bool Open();
    int exec() override;
    void accept() override;

    userdata::CSpecialDataModel& Model() { return m_model; }
    void Refresh();

    // The dialogs it opens; tests replace them. Each returns nothing on Cancel.
    std::function<std::optional<std::string>(int k, const std::string& expression, const QRect& label)>
        selectExpression;
    std::function<std::optional<std::pair<std::string, std::string>>(int k, const std::string& expression)>
        enterCalculator;
    std::function<std::optional<std::string>()> choosePreloadFile;
    std::function<std::optional<std::vector<DWORD>>(std::vector<DWORD> values, int dataSize, bool ranged)>
        checkValues;
    std::function<void(const _SPECIAL_DATA& sp)> showPreview;

    // The buttons' handlers (the view's signals call them).
    void OnOpenPreloadFile(int k);
    void OnCheckValue(int k);
    void OnCheckCalculated(int k);
    void OnSelect(int k);
    void OnEnter(int k);
    void OnPreview();

private:
    void Connect(int k);
    void ShowDebug();
    std::array<std::string, userdata::kEntries> Expressions() const;
    int LengthOf(int k) const;

    std::unique_ptr<Ui::SpecialData> m_ui;
    userdata::CSpecialDataModel m_model;
    tessaro::CMyTooltip m_ctlTip;
    bool m_refreshing = false;
};

} // namespace qtview
