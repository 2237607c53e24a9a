// The command-mode window: the console control over the dispatcher, published
// to other processes under its title so the main window can send texts back.
#pragma once

#include "platform/wintypes.h"
#include "qtplatform/QtPlatformPump.h"
#include "sollum/core/CmdModeCore.h"

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class CCmdModeDlg;
}

namespace sollum {

class CCmdConsoleEdit;

class CCmdModeDlg : public QDialog {
    Q_OBJECT

public:
    CCmdModeDlg(const std::string& swName, IMainWindow& mainWindow, QWidget* parent = nullptr,
                std::unique_ptr<IRandom15> generator = std::make_unique<CRandom15>());
    ~CCmdModeDlg() override;

    CCmdConsoleEdit* Console() const;
    CCmdModeCore& Core() { return *m_core; }
    HWND PublishedWindow() const { return m_hwnd; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::uint32_t OnCommand(WPARAM wParam, const std::optional<std::string>& text, LPARAM lParam);
    void RequestClose();

    std::unique_ptr<Ui::CCmdModeDlg> m_ui;
    std::unique_ptr<CCmdModeCore> m_core;
    qtplatform::QtPlatformPump m_pump;
    HWND m_hwnd = nullptr;
    bool m_closePending = false;
};

} // namespace sollum
