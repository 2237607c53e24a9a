// The bare main window: the operation buttons, the output list, the progress bar
// and the firmware label. It shows what CMainUI writes through CUiWindow and
// hands every click and the close box to the functions it is given.
#pragma once

#include "tessaro/core/AppWindow.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>

namespace Ui {
class MainWindow;
}

namespace qtview {

class QtMainView final : public QDialog, public tessaro::CUiWindow {
    Q_OBJECT
public:
    explicit QtMainView(QWidget* parent = nullptr);
    ~QtMainView() override;

    // A click on a push button, by control id.
    std::function<void(int id)> onButton;
    // The close box; the window closes only when the logic lets it.
    std::function<void()> onClose;
    // The handle of the logic's window, given to whoever asks this view for one.
    void SetHandle(HWND hwnd) { m_hwnd = hwnd; }

    HWND GetSafeHwnd() const override { return m_hwnd; }
    std::string GetWindowText() const override;
    void SetWindowText(const std::string& text) override;
    std::vector<tessaro::UiControl> GetChildControls() const override;
    std::string GetDlgItemText(int id) const override;
    void SetDlgItemText(int id, const std::string& text) override;
    tessaro::CMenuModel* GetMenu() override { return nullptr; }
    int IsDlgButtonChecked(int id) const override;
    void CheckDlgButton(int id, int checked) override;
    void EnableDlgItem(int id, bool enable) override;
    void ShowDlgItem(int id, bool show) override;
    void AddOutputLine(const std::string& line) override;
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPos(int pos) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QWidget* Control(int id) const;

    std::unique_ptr<Ui::MainWindow> m_ui;
    std::map<int, QWidget*> m_controls; // by control id, from the "idc_<id>" object names
    HWND m_hwnd = nullptr;
};

} // namespace qtview
