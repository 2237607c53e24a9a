// How libtessaro.so reaches its window: the window's module (tessaro/core/WindowModule.h)
// is loaded the first time a window is wanted, and stays loaded until the process ends.
#include "tessaro/WindowLoader.h"

#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "tessaro/core/WindowModule.h"
#include "tessaro/mainwindow/Install.h"
#include "tessaro/settings/SmartBurn.h"

#include <cstdio>
#include <string>

namespace tessaro {

namespace {

struct LoadedWindowModule {
    HMODULE handle = nullptr;
    std::string error; // the loader's reason when the module did not load
};

const LoadedWindowModule& WindowModule() {
    static const LoadedWindowModule module = [] {
        LoadedWindowModule loaded;
        const auto path =
            platform::ModuleFolder(reinterpret_cast<const void*>(&WindowModule)) / kWindowModuleFile;
        loaded.handle = LoadLibrary(path.string());
        if (loaded.handle == nullptr)
            loaded.error = platform::GetLastLoadError();
        return loaded;
    }();
    return module;
}

// One of the module's entries; null, with the cause on standard error, when the
// module or the entry is missing.
template <class Entry> Entry WindowEntry(const char* name) {
    const LoadedWindowModule& module = WindowModule();
    if (module.handle == nullptr) {
        std::fprintf(stderr, "tessaro: %s\n", module.error.c_str());
        return nullptr;
    }
    const auto entry = platform::GetProc<Entry>(module.handle, name);
    if (entry == nullptr)
        std::fprintf(stderr, "tessaro: %s lacks %s\n", kWindowModuleFile, name);
    return entry;
}

DWORD RunMainWindow(CTessaroApp& app) {
    const auto run = WindowEntry<RunMainWindowEntry>(kRunMainWindowEntry);
    if (run == nullptr) {
        // The window is part of Tessaro: without it Tessaro cannot start its window.
        ::MessageBox(nullptr, "ERR_0036: Find no or Load Tessaro.DLL Failed !", "Error", MB_OK);
        return 0;
    }
    return run(&app);
}

int RunSmartBurnDialog(smartburn::DialogRequest& request) {
    const auto run = WindowEntry<RunSmartBurnDialogEntry>(kRunSmartBurnDialogEntry);
    // Without a window the host gets what a window-less instance answers.
    return run != nullptr ? run(&request) : smartburn::ShowWithoutWindow(request);
}

} // namespace

void InstallWindowModule() {
    InstallMainObjects(&RunMainWindow);
    smartburn::SetDialogRunner(&RunSmartBurnDialog);
}

} // namespace tessaro
