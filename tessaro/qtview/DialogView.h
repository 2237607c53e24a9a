// What every settings dialog's Qt view shares: its controls by id (the "idc_<id>"
// object names of its .ui file), the CUiWindow face the application object
// translates through, and the services it reaches the user by - translation and
// message boxes - injectable so that tests can record them.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/AppWindow.h"

#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CTessaroApp;

namespace qtview {

struct DialogServices {
    // The translation of an English text (the language file's key).
    std::function<std::string(const std::string&)> translate;
    // The same for a printf format; the translation is kept only when it converts alike.
    std::function<std::string(const std::string&)> translateFormat;
    // A message box; returns the button pressed (IDOK, IDYES, ...).
    std::function<int(QWidget* owner, const std::string& text, const std::string& caption, UINT type)>
        messageBox;
    // Internal function "S/W Mode" is "Debug".
    bool debugMode = false;

    // The application's translation and translated message boxes.
    static DialogServices FromApp(const CTessaroApp& app);
};

class CDialogView : public QDialog, public tessaro::CUiWindow {
    Q_OBJECT
public:
    CDialogView(QWidget* parent, DialogServices services);

    QWidget* Control(int id) const;
    template <class T> T* Ctl(int id) const { return qobject_cast<T*>(Control(id)); }
    const DialogServices& Services() const { return m_services; }

    // CUiWindow: the dialog's captions for the application's translation.
    HWND GetSafeHwnd() const override { return nullptr; }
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

protected:
    // Maps the "idc_<id>" children; call after setupUi.
    void BindControls();
    // Translates the caption and every label, button and group box of the dialog.
    void TranslateDialog();
    std::string T(const std::string& english) const;
    std::string TF(const std::string& englishFormat) const;
    int Message(const std::string& text, const std::string& caption, UINT type = MB_OK);
    // A refusal whose kind a model chose by its English caption ("Error",
    // "Warning"): the caption is translated and the icon is the kind's.
    int Notice(const std::string& text, const std::string& englishCaption);

private:
    DialogServices m_services;
    std::map<int, QWidget*> m_controls;
};

// Control ids shared by every dialog template.
inline constexpr int IDC_OK = 1;
inline constexpr int IDC_CANCEL = 2;

} // namespace qtview
