// "Select IC Connection Method" (template 281) as a Qt view over its rules: the
// connection, the package or in-circuit adapter, "Prompt before Download",
// "Convert to DIP", the trim voltage, and the package's picture (the dialog is
// wide with a picture, narrow without). The process-wide choice is CSelectPackDlg.
#pragma once

#include "tessaro/mainwindow/WriterDialogs.h"
#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/SelectPackModel.h"

#include <QPixmap>

#include <functional>
#include <memory>
#include <string>

class CMainUI;

namespace Ui {
class SelectPack;
}

namespace qtview {

struct PackageDialogServices {
    // The RC-area setting of a chosen trim voltage ("TrimRCVDD=%04d"); empty: the
    // main window's ModifyInfo.
    std::function<void(const std::string&)> sendTrim;
    // Opens a document with the desktop's handler: a shell result (ShellSucceeded()
    // when it opened); empty: tessaro::ShellOpenDocument, so the shell seam applies.
    std::function<int(const std::string&)> shellOpen;
    // The program folder that holds "Manual".
    std::string programFolder;
};

class CSelectPackView final : public CDialogView {
    Q_OBJECT
public:
    CSelectPackView(QWidget* parent, DialogServices services, selpack::SelectPackModel model,
                    PackageDialogServices package);
    ~CSelectPackView() override;

    selpack::SelectPackModel& Model() { return m_model; }
    // Runs the opening rules (after the caller set the model's inputs).
    void Open();
    // Clicks the picture area, as the user does.
    void ClickPicture();

    void accept() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void PlaceButtons();

    std::unique_ptr<Ui::SelectPack> m_ui;
    selpack::SelectPackModel m_model;
    PackageDialogServices m_package;
    QPixmap m_image;
    std::string m_imageName;
    int m_largeWidth = 0;
    int m_smallWidth = 0;
    int m_trimLabelTop = 0;
    int m_trimBoxTop = 0;
    bool m_refreshing = false;
};

// Installs the Qt package dialog into the download's dialog seam for `main`;
// returns the handlers it replaced.
mainui::WriterDialogHandlers InstallPackageDialog(CMainUI& main, QWidget* parent, DialogServices services,
                                                  PackageDialogServices package);

// The package dialog in the seam for as long as `main` lives; the handlers it
// replaced come back on destruction.
class ScopedPackageDialog {
public:
    ScopedPackageDialog(CMainUI& main, QWidget* parent, DialogServices services,
                        PackageDialogServices package);
    ~ScopedPackageDialog();
    ScopedPackageDialog(const ScopedPackageDialog&) = delete;
    ScopedPackageDialog& operator=(const ScopedPackageDialog&) = delete;

private:
    mainui::WriterDialogHandlers m_previous;
};

} // namespace qtview
