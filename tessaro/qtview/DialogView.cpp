/*
 * Base for every Qt dialog view: BindControls fills an id-to-widget map from child object names,
 * and every id-taking CUiWindow call looks the id up there. An unknown id thus becomes a no-op, an
 * empty text or an unchecked state. The services are optional functions, and T, TF and Message
 * fall back to the untranslated text or IDOK when one is empty. A subclass runs setupUi, then
 * BindControls, then TranslateDialog, since both later steps read the widgets setupUi creates.
 */
#include "tessaro/qtview/DialogView.h"

#include "tessaro/qtview/ControlText.h"

#include "qtplatform/GuiThread.h"

#include "tessaro/core/App.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace qtview {

DialogServices DialogServices::FromApp(const CTessaroApp& app) {
    DialogServices s;
    // The lambdas hold the application by reference, so it must outlive every copy of these
    // services.
    s.translate = [&app](const std::string& text) { return app.LoadLocalString(text); };
    s.translateFormat = [&app](const std::string& text) { return app.LoadLocalFormat(text); };
    // The owner widget passed in is dropped; the box is opened with no owner.
    s.messageBox = [&app](QWidget*, const std::string& text, const std::string& caption, UINT type) {
        return app.MsgBox(nullptr, text.c_str(), caption.c_str(), type);
    };
    s.debugMode = app.m_stHideParam.m_nSWMode == 1;
    return s;
}

CDialogView::CDialogView(QWidget* parent, DialogServices services)
    : QDialog(parent), m_services(std::move(services)) {
    // A dialog without a parent raises no warning of Qt's own on a wrong thread.
    if (!qtplatform::IsGuiThread()) {
        qWarning("Widgets must be created in the GUI thread: %s", metaObject()->className());
    }
}

void CDialogView::BindControls() {
    for (QWidget* child : findChildren<QWidget*>()) {
        const QString name = child->objectName();
        if (name.startsWith("idc_")) {
            // "idc_1258" gives id 1258; a suffix that is not a number gives 0, and a later child
            // with the same id replaces the earlier one.
            m_controls[name.mid(4).toInt()] = child;
        }
    }
}

QWidget* CDialogView::Control(int id) const {
    const auto it = m_controls.find(id);
    return it != m_controls.end() ? it->second : nullptr;
}

std::string CDialogView::T(const std::string& english) const {
    return m_services.translate ? m_services.translate(english) : english;
}

std::string CDialogView::TF(const std::string& englishFormat) const {
    return m_services.translateFormat ? m_services.translateFormat(englishFormat) : englishFormat;
}

int CDialogView::Message(const std::string& text, const std::string& caption, UINT type) {
    // Without a message box the call answers IDOK, as if the user had confirmed.
    return m_services.messageBox ? m_services.messageBox(this, text, caption, type) : IDOK;
}

int CDialogView::Notice(const std::string& text, const std::string& englishCaption) {
    // Only the exact caption "Error" gets the error icon; "Warning" or any other caption gets the
    // warning icon.
    const UINT icon = englishCaption == "Error" ? MB_ICONERROR : MB_ICONWARNING;
    return Message(text, T(englishCaption), MB_OK | icon);
}

void CDialogView::TranslateDialog() {
    SetWindowText(T(GetWindowText()));
    // Static texts without an id are captions too; edit boxes hold data.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (auto* b = qobject_cast<QAbstractButton*>(child); b != nullptr && !b->text().isEmpty()) {
            b->setText(QString::fromStdString(T(b->text().toStdString())));
        } else if (auto* l = qobject_cast<QLabel*>(child); l != nullptr && !l->text().isEmpty()) {
            l->setText(QString::fromStdString(T(l->text().toStdString())));
        } else if (auto* g = qobject_cast<QGroupBox*>(child); g != nullptr) {
            g->setTitle(QString::fromStdString(T(g->title().toStdString())));
        }
    }
}

std::string CDialogView::GetWindowText() const {
    return windowTitle().toStdString();
}

void CDialogView::SetWindowText(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

std::vector<tessaro::UiControl> CDialogView::GetChildControls() const {
    std::vector<tessaro::UiControl> out;
    // m_controls is ordered, so controls come out by ascending id.
    for (const auto& [id, widget] : m_controls) {
        out.push_back({id, ControlKindOf(widget)});
    }
    return out;
}

std::string CDialogView::GetDlgItemText(int id) const {
    return ControlText(Control(id));
}

void CDialogView::SetDlgItemText(int id, const std::string& text) {
    SetControlText(Control(id), text);
}

int CDialogView::IsDlgButtonChecked(int id) const {
    auto* b = Ctl<QAbstractButton>(id);
    return b != nullptr && b->isChecked() ? 1 : 0;
}

void CDialogView::CheckDlgButton(int id, int checked) {
    if (auto* b = Ctl<QAbstractButton>(id); b != nullptr && b->isCheckable()) {
        // In Qt, a checked auto-exclusive button cannot be unchecked by setChecked(false), so
        // exclusivity is lifted for the change and then restored.
        const bool exclusive = b->autoExclusive();
        b->setAutoExclusive(false);
        b->setChecked(checked != 0);
        b->setAutoExclusive(exclusive);
    }
}

void CDialogView::EnableDlgItem(int id, bool enable) {
    if (QWidget* w = Control(id)) {
        w->setEnabled(enable);
    }
}

void CDialogView::ShowDlgItem(int id, bool show) {
    if (QWidget* w = Control(id)) {
        w->setVisible(show);
    }
}

} // namespace qtview
