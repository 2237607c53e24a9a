// quillon: the launcher. No command line, no window and no message loop of its
// own; the main window's modal loop runs inside InitInstance on this thread.
#include "quillon/Launcher.h"

int main() {
    quillon::CLauncherApp app;
    app.InitInstance();
    return app.ExitStatus();
}
