// The user-data editor's small dialogs as Qt views over their rules: the
// expression calculator (template 242), the value table (263), the expression
// select (277) and the preview (276).
#pragma once

#include "tessaro/core/Operation.h"
#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/UserDataDialogs.h"

#include <QRect>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class SPCalculator;
class SPCheckValue;
class SPSetExpression;
class ShowRealProgram;
} // namespace Ui

namespace qtview {

// "Math Expression Input Dialog": keys append their captions; OK keeps only an
// expression the engine converts.
class SPCalculator final : public CDialogView {
    Q_OBJECT
public:
    SPCalculator(QWidget* parent, DialogServices services, const std::string& expression);
    ~SPCalculator() override;

    std::string m_strExp;   // the expression (restored by Cancel)
    std::string m_strExpPF; // its postfix form after OK
    const userdata::SPCalculatorModel& Model() const { return m_model; }

    void accept() override;
    void reject() override;

private:
    void Refresh();
    std::unique_ptr<Ui::SPCalculator> m_ui;
    userdata::SPCalculatorModel m_model;
};

// "Check Value of Preloaded File": lists an entry's values; in range mode keeps Start..End.
class CSPCheckValue final : public CDialogView {
    Q_OBJECT
public:
    CSPCheckValue(QWidget* parent, DialogServices services, std::vector<DWORD> values, int dataSize,
                  bool ranged);
    ~CSPCheckValue() override;

    const userdata::CSPCheckValueModel& Model() const { return m_model; }
    // The values kept by OK.
    const std::vector<DWORD>& Result() const { return m_result; }

    void accept() override;

private:
    // Start's or End's number as the model holds it.
    void Show(int id);
    // The text of Start or End, finished: the model takes its number by the range
    // rules; false for a text that is no number, which stays as typed.
    bool Apply(int id);
    std::unique_ptr<Ui::SPCheckValue> m_ui;
    userdata::CSPCheckValueModel m_model;
    std::vector<DWORD> m_result;
};

// "Expression Select": N plus or minus a step from 0 to 255; ends only with a valid choice.
class CSPSetExpression final : public CDialogView {
    Q_OBJECT
public:
    CSPSetExpression(QWidget* parent, DialogServices services, const std::string& expression,
                     const QRect* startPos);
    ~CSPSetExpression() override;

    std::string m_strUserExp;
    int m_nExpSel = 0;
    int m_nInc = 1;
    int m_nDec = 1;

    void accept() override; // Enter: the selected choice
    void reject() override; // Escape does nothing

private:
    void Choose(int sel);
    std::unique_ptr<Ui::SPSetExpression> m_ui;
};

// The preview of what each chip receives from the settings.
class CShowRealProgram final : public CDialogView {
    Q_OBJECT
public:
    CShowRealProgram(QWidget* parent, DialogServices services, const _SPECIAL_DATA* sp);
    ~CShowRealProgram() override;
    int exec() override; // cancels at once without settings
    std::string Text() const;

private:
    std::unique_ptr<Ui::ShowRealProgram> m_ui;
    const _SPECIAL_DATA* m_pSP;
};

} // namespace qtview
