// Sollum, the command-mode console. It reads no command line: a batch runs when
// "Run" and its file name are typed into the console.
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "qtplatform/Display.h"
#include "qtplatform/FatalQtWarnings.h"
#include "qtplatform/MessageBoxes.h"
#include "sollum/core/SollumText.h"
#include "sollum/gui/SollumStart.h"

#include <cstdio>

int main() {
    qtplatform::InstallFatalQtWarnings();
    // A Qt application that cannot reach its display ends the process by an abort:
    // the console asks first, and says so in one line.
    const auto app = qtplatform::StartOwnApplication("sollum");
    if (!app) {
        std::fprintf(stderr, "sollum: %s%s\n", sollum::LoadLocalString(qtplatform::kNoDisplayText).c_str(),
                     qtplatform::DisplayTried().c_str());
        return 1;
    }
    platform::SetMessageBoxHandler([](HWND, const std::string& text, const std::string& caption, UINT type) {
        return qtplatform::ShowMessageBox(nullptr, text, caption, type);
    });
    return sollum::RunSollum(platform::ProgramFolder());
}
