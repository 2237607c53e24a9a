#include "tessaro/qtview/DialogWaitProbe.h"

#include <QApplication>
#include <QWidget>

namespace qtview {

namespace {

constexpr const char* kCommandWindow = "quillonCommandWindow";

std::optional<std::string> ModalDialogOnTop() {
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal->property(kCommandWindow).toBool()) {
        return std::nullopt;
    }
    const std::string title = modal->windowTitle().toStdString();
    // A box without a title is still a wait: it is named by its kind.
    return title.empty() ? std::string(modal->metaObject()->className()) : title;
}

} // namespace

void MarkCommandWindow(QWidget& window) {
    window.setProperty(kCommandWindow, true);
}

ScopedDialogWaitProbe::ScopedDialogWaitProbe() : m_previous(tessaro::SetDialogWaitProbe(&ModalDialogOnTop)) {}

ScopedDialogWaitProbe::~ScopedDialogWaitProbe() {
    tessaro::SetDialogWaitProbe(std::move(m_previous));
}

} // namespace qtview
