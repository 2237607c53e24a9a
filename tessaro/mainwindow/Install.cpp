// The main object factories (see Install.h).
#include "tessaro/mainwindow/Install.h"

#include "tessaro/mainwindow/MainUI.h"

namespace tessaro {

std::unique_ptr<CMainObject> MakeWindowlessMain(CTessaroApp& app) {
    // A null second argument gives the window-less main object.
    return std::make_unique<CMainUI>(app, nullptr);
}

void InstallMainObjects(std::function<DWORD(CTessaroApp&)> runModal) {
    MainObjectFactories factories;
    // The window-less factory is always this one; only the modal runner differs between callers.
    factories.createWindowless = &MakeWindowlessMain;
    factories.runModal = std::move(runModal);
    SetMainObjectFactories(std::move(factories));
}

} // namespace tessaro
