// Sollum, the command-mode console. It reads no command line: a batch runs when
// "Run" and its file name are typed into the console.
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "qtplatform/FatalQtWarnings.h"
#include "sollum/gui/SollumStart.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    qtplatform::InstallFatalQtWarnings();
    QApplication app(argc, argv);
    platform::SetMessageBoxHandler([](HWND, const std::string& text, const std::string& caption, UINT) {
        QMessageBox::critical(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
        return IDOK;
    });
    return sollum::RunSollum(platform::ProgramFolder());
}
