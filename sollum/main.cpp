// Sollum, the command-mode console. It reads no command line: a batch runs when
// "Run" and its file name are typed into the console.
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "qtplatform/FatalQtWarnings.h"
#include "qtplatform/MessageBoxes.h"
#include "sollum/gui/SollumStart.h"

#include <QApplication>

int main(int argc, char** argv) {
    qtplatform::InstallFatalQtWarnings();
    QApplication app(argc, argv);
    platform::SetMessageBoxHandler([](HWND, const std::string& text, const std::string& caption, UINT type) {
        return qtplatform::ShowMessageBox(nullptr, text, caption, type);
    });
    return sollum::RunSollum(platform::ProgramFolder());
}
