// The Qt views of the engineering and small tool dialogs: each loads its .ui file
// (control ids as "idc_<id>" object names), translates itself through the
// application on opening, shows its controller's state and hands the user's input
// to it. The rules live in the controllers (tessaro/settings).
#pragma once

#include "tessaro/core/AppWindow.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>

class CTessaroApp;
class CHideFunction;
class CModifyICParamDlg;
class CModifyVDDDlg;
class About;
class CCheckOptViewer;
class CExtraFunction;
class CSimplyLCMDlg;
class QAbstractButton;
class QFileDialog;
class QLineEdit;

namespace Ui {
class HideFunctionDialog;
class ModifyICParamDialog;
class ModifyVddDialog;
class AboutDialog;
class CheckOptViewerDialog;
class ExtraFunctionDialog;
class SimplyLcmDialog;
} // namespace Ui

namespace qtview {

// A dialog whose controls are reached by id, as the application's translation
// reaches them. Captions without an id get ids of their own above kFirstStaticId.
class ToolDialogView : public QDialog, public tessaro::CUiWindow {
    Q_OBJECT
public:
    static constexpr int kFirstStaticId = 100000;

    explicit ToolDialogView(QWidget* parent);
    ~ToolDialogView() override;

    QWidget* Control(int id) const;
    template <class W> W* Item(int id) const { return qobject_cast<W*>(Control(id)); }
    bool IsChecked(int id) const;

    HWND GetSafeHwnd() const override { return nullptr; }
    std::string GetWindowText() const override;
    void SetWindowText(const std::string& text) override;
    std::vector<tessaro::UiControl> GetChildControls() const override;
    std::string GetDlgItemText(int id) const override;
    void SetDlgItemText(int id, const std::string& text) override;
    tessaro::CMenuModel* GetMenu() override { return nullptr; }
    int IsDlgButtonChecked(int id) const override { return IsChecked(id) ? 1 : 0; }
    void CheckDlgButton(int id, int checked) override;
    void EnableDlgItem(int id, bool enable) override;
    void ShowDlgItem(int id, bool show) override;

protected:
    // Maps the loaded controls and translates them (SetUILang).
    void Collect(const CTessaroApp& app);
    // Calls fn when the push button `id` is clicked.
    void OnClicked(int id, std::function<void()> fn);

private:
    std::map<int, QWidget*> m_controls;
};

class HideFunctionView final : public ToolDialogView {
    Q_OBJECT
public:
    HideFunctionView(CHideFunction& dialog, const CTessaroApp& app, QWidget* parent = nullptr);
    ~HideFunctionView() override;

private:
    void TakeValuesAndAccept();

    CHideFunction& m_dlg;
    std::unique_ptr<Ui::HideFunctionDialog> m_ui;
};

class ModifyICParamView final : public ToolDialogView {
    Q_OBJECT
public:
    ModifyICParamView(CModifyICParamDlg& dialog, const CTessaroApp& app, QWidget* parent = nullptr);
    ~ModifyICParamView() override;

private:
    CModifyICParamDlg& m_dlg;
    std::unique_ptr<Ui::ModifyICParamDialog> m_ui;
};

class ModifyVddView final : public ToolDialogView {
    Q_OBJECT
public:
    ModifyVddView(CModifyVDDDlg& dialog, const CTessaroApp& app, QWidget* parent = nullptr);
    ~ModifyVddView() override;

private:
    CModifyVDDDlg& m_dlg;
    std::unique_ptr<Ui::ModifyVddDialog> m_ui;
};

class AboutView final : public ToolDialogView {
    Q_OBJECT
public:
    AboutView(About& dialog, const CTessaroApp& app, QWidget* parent = nullptr);
    ~AboutView() override;

private:
    std::unique_ptr<Ui::AboutDialog> m_ui;
};

class CheckOptViewerView final : public ToolDialogView {
    Q_OBJECT
public:
    CheckOptViewerView(CCheckOptViewer& dialog, const CTessaroApp& app, QWidget* parent = nullptr);
    ~CheckOptViewerView() override;

private:
    CCheckOptViewer& m_dlg;
    std::unique_ptr<Ui::CheckOptViewerDialog> m_ui;
};

class ExtraFunctionView final : public ToolDialogView {
    Q_OBJECT
public:
    ExtraFunctionView(CExtraFunction& dialog, const CTessaroApp& app, QWidget* parent = nullptr);
    ~ExtraFunctionView() override;

private:
    CExtraFunction& m_dlg;
    std::unique_ptr<Ui::ExtraFunctionDialog> m_ui;
};

class SimplyLcmView final : public ToolDialogView {
    Q_OBJECT
public:
    SimplyLcmView(CSimplyLCMDlg& dialog, const CTessaroApp& app, QWidget* parent = nullptr);
    ~SimplyLcmView() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DrawPreview();

    CSimplyLCMDlg& m_dlg;
    std::unique_ptr<Ui::SimplyLcmDialog> m_ui;
};

// Installs the views as the handlers of the tool dialog interface, with Qt's file
// and folder choosers, and the splash window behind CSplashWnd.
void InstallToolDialogViews(CTessaroApp& app);

// A file filter as the system writes it ("Name (*.x)|*.x||") in Qt's form.
QString QtFileFilter(const std::string& filter);
// Sets that filter on a chooser, matching names whatever their case.
void ApplyFileFilter(QFileDialog& dialog, const std::string& filter);

} // namespace qtview
