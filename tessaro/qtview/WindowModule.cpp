// The window's module (tessaro/core/WindowModule.h): the entries libtessaro.so binds
// by name when a window is wanted. Everything else of the main window is reached
// through them.
#include "tessaro/core/WindowModule.h"

#include "platform/export.h"
#include "platform/msgbox.h"
#include "qtplatform/HostWindow.h"
#include "tessaro/core/App.h"
#include "tessaro/qtview/QtRun.h"
#include "tessaro/qtview/SmartRun.h"
#include "tessaro/settings/SmartBurn.h"

#include <type_traits>

// Each window runs where the host's Qt lets it, whichever thread asks (see
// qtplatform/HostWindow.h): on the host's GUI thread, or on the libraries' own.

QUILLON_EXPORT DWORD TessaroRunMainWindow(CTessaroApp* app) {
    DWORD ran = 0;
    if (!qtplatform::RunHostWindow([&] { ran = qtview::RunMainWindowModal(*app); },
                                   qtplatform::Viewer::Program)) {
        // A start-up that cannot show its window fails, in one line.
        const std::string text =
            app->LoadLocalString(qtplatform::kNoDisplayText) + qtplatform::DisplayTried();
        ::MessageBox(nullptr, text, app->LoadLocalString("Error"), MB_OK);
        return 0;
    }
    return ran;
}

QUILLON_EXPORT int TessaroRunSmartBurnDialog(smartburn::DialogRequest* request) {
    int result = IDCANCEL;
    if (!qtplatform::RunHostWindow([&] { result = qtview::RunSmartBurnDialog(*request); },
                                   qtplatform::Viewer::Program))
        return smartburn::ShowWithoutWindow(*request); // nobody could answer the dialog
    return result;
}

// The signatures are the ones the loader casts to.
static_assert(std::is_same_v<decltype(&TessaroRunMainWindow), tessaro::RunMainWindowEntry>);
static_assert(std::is_same_v<decltype(&TessaroRunSmartBurnDialog), tessaro::RunSmartBurnDialogEntry>);
