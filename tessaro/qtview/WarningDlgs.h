// The two typed confirmations: "Lock Warning" (template 303) before a lock that may
// hit an empty chip, and "Warning" (template 326) before an operation's range
// becomes partial. Each stays open until the right word is typed or it is cancelled.
#pragma once

#include "tessaro/qtview/DialogView.h"

#include <memory>
#include <string>

namespace Ui {
class LockWarning;
class RangeWarning;
} // namespace Ui

namespace qtview {

class CLockWarningDlg final : public CDialogView {
    Q_OBJECT
public:
    CLockWarningDlg(QWidget* parent, DialogServices services, std::string info);
    ~CLockWarningDlg() override;

    std::string m_strInfo;
    std::string m_strLock;

    void accept() override;

private:
    std::unique_ptr<Ui::LockWarning> m_ui;
};

class CRangeWarningDlg final : public CDialogView {
    Q_OBJECT
public:
    CRangeWarningDlg(QWidget* parent, DialogServices services);
    ~CRangeWarningDlg() override;

    void accept() override;

private:
    std::unique_ptr<Ui::RangeWarning> m_ui;
};

} // namespace qtview
