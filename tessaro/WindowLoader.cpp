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
#include <mutex>
#include <string>

namespace tessaro {

namespace {

// The module once loaded, until the library detaches.
struct LoadedWindowModule {
    std::mutex mutex;
    bool tried = false;
    HMODULE handle = nullptr;
    std::string error; // the loader's reason when the module did not load
};

LoadedWindowModule& WindowModule() {
    static LoadedWindowModule module;
    return module;
}

// The module's handle, loaded at the first call; null, with the reason in `error`.
HMODULE LoadWindowModule(std::string& error) {
    LoadedWindowModule& module = WindowModule();
    std::lock_guard lock(module.mutex);
    if (!module.tried) {
        module.tried = true;
        const auto path =
            platform::ModuleFolder(reinterpret_cast<const void*>(&LoadWindowModule)) / kWindowModuleFile;
        module.handle = LoadLibrary(path.string());
        module.error = module.handle == nullptr ? platform::GetLastLoadError() : std::string();
    }
    error = module.error;
    return module.handle;
}

// One of the module's entries; null, with the cause on standard error, when the
// module or the entry is missing.
template <class Entry> Entry WindowEntry(const char* name) {
    std::string error;
    const HMODULE module = LoadWindowModule(error);
    if (module == nullptr) {
        std::fprintf(stderr, "tessaro: %s\n", error.c_str());
        return nullptr;
    }
    const auto entry = platform::GetProc<Entry>(module, name);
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

void UnloadWindowModule() {
    LoadedWindowModule& module = WindowModule();
    std::lock_guard lock(module.mutex);
    // The module holds the library: freed with it, so that the library's last
    // FreeLibrary unmaps both.
    if (module.handle != nullptr)
        FreeLibrary(module.handle);
    module.handle = nullptr;
    module.tried = false;
    module.error.clear();
}

} // namespace tessaro
