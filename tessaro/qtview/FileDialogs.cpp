#include "tessaro/qtview/FileDialogs.h"

#include "qtplatform/GuiThread.h"
#include "tessaro/qtview/DialogView.h"
#include "tessaro/qtview/ToolDialogViews.h"

#include <QApplication>
#include <QFileDialog>

namespace qtview {

namespace {

std::optional<std::string> Chosen(const QString& path) {
    return path.isEmpty() ? std::nullopt : std::optional<std::string>(path.toStdString());
}

// A handler that is already installed (a test's script, a host's own chooser) is
// kept: only an empty seam gets Qt's chooser, which runs on the GUI thread.
template <typename Handler, typename Set> Handler InstallUnlessSet(Set set, Handler chooser) {
    Handler previous = set(nullptr);
    set(previous ? previous : qtplatform::OnGuiThread(std::move(chooser)));
    return previous;
}

} // namespace

ScopedFileDialogs::ScopedFileDialogs(const CTessaroApp& app) {
    const DialogServices services = DialogServices::FromApp(app);
    m_open = InstallUnlessSet<tessaro::OpenFileDialogHandler>(
        tessaro::SetOpenFileDialogHandler, [services](const tessaro::OpenFileRequest& r) {
            QFileDialog dialog(QApplication::activeWindow(),
                               QString::fromStdString(services.translate(r.title)),
                               QString::fromStdString(r.folder));
            ApplyFileFilter(dialog, r.filter);
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return std::optional<std::string>();
            }
            return Chosen(dialog.selectedFiles().front());
        });
    // Qt's save chooser asks before it replaces an existing file, as the seam promises;
    // it adds the kind's extension to a name typed without one first, so that its
    // question is about the file that will be written.
    m_save = InstallUnlessSet<tessaro::SaveFileDialogHandler>(
        tessaro::SetSaveFileDialogHandler, [services](const tessaro::SaveFileRequest& r) {
            QFileDialog dialog(
                QApplication::activeWindow(),
                QString::fromStdString(services.translate(r.title.empty() ? "Save File" : r.title)),
                QString::fromStdString(r.proposedName));
            ApplyFileFilter(dialog, r.filter);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            const QString suffix = QString::fromStdString(r.defaultExt);
            if (!suffix.isEmpty()) {
                dialog.setDefaultSuffix(suffix.startsWith('.') ? suffix.mid(1) : suffix);
            }
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return std::optional<std::string>();
            }
            return Chosen(dialog.selectedFiles().front());
        });
    m_folder = InstallUnlessSet<tessaro::FolderDialogHandler>(
        tessaro::SetFolderDialogHandler, [services](HWND, const std::string& title) {
            return Chosen(QFileDialog::getExistingDirectory(
                QApplication::activeWindow(), QString::fromStdString(services.translate(title))));
        });
}

ScopedFileDialogs::~ScopedFileDialogs() {
    tessaro::SetOpenFileDialogHandler(std::move(m_open));
    tessaro::SetSaveFileDialogHandler(std::move(m_save));
    tessaro::SetFolderDialogHandler(std::move(m_folder));
}

} // namespace qtview
