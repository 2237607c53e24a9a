// The registries behind the seams of AppServices.h.
#include "tessaro/core/AppServices.h"

#include <mutex>

namespace tessaro {

namespace {

std::mutex g_servicesMutex;
MainObjectFactories g_factories;
OpenFileDialogHandler g_openFileDialog;
SaveFileDialogHandler g_saveFileDialog;
FolderDialogHandler g_folderDialog;
MainDialogHandlers g_mainDialogs;

} // namespace

MainObjectFactories SetMainObjectFactories(MainObjectFactories factories) {
    std::lock_guard lock(g_servicesMutex);
    std::swap(g_factories, factories);
    return factories;
}

const MainObjectFactories& GetMainObjectFactories() {
    // Installed once at start-up, before any export runs; read without a lock after that.
    return g_factories;
}

OpenFileDialogHandler SetOpenFileDialogHandler(OpenFileDialogHandler handler) {
    std::lock_guard lock(g_servicesMutex);
    std::swap(g_openFileDialog, handler);
    return handler;
}

std::optional<std::string> ShowOpenFileDialog(const OpenFileRequest& request) {
    OpenFileDialogHandler handler;
    {
        std::lock_guard lock(g_servicesMutex);
        handler = g_openFileDialog;
    }
    if (!handler) {
        return std::nullopt; // no view: as if the user cancelled
    }
    return handler(request);
}

SaveFileDialogHandler SetSaveFileDialogHandler(SaveFileDialogHandler handler) {
    std::lock_guard lock(g_servicesMutex);
    std::swap(g_saveFileDialog, handler);
    return handler;
}

std::optional<std::string> ShowSaveFileDialog(const SaveFileRequest& request) {
    SaveFileDialogHandler handler;
    {
        std::lock_guard lock(g_servicesMutex);
        handler = g_saveFileDialog;
    }
    if (!handler) {
        return std::nullopt; // no view: as if the user cancelled
    }
    return handler(request);
}

FolderDialogHandler SetFolderDialogHandler(FolderDialogHandler handler) {
    std::lock_guard lock(g_servicesMutex);
    std::swap(g_folderDialog, handler);
    return handler;
}

std::optional<std::string> ShowFolderDialog(HWND owner, const std::string& title) {
    FolderDialogHandler handler;
    {
        std::lock_guard lock(g_servicesMutex);
        handler = g_folderDialog;
    }
    if (!handler) {
        return std::nullopt; // no view: as if the user cancelled
    }
    return handler(owner, title);
}

MainDialogHandlers SetMainDialogHandlers(MainDialogHandlers handlers) {
    std::lock_guard lock(g_servicesMutex);
    std::swap(g_mainDialogs, handlers);
    return handlers;
}

const MainDialogHandlers& GetMainDialogHandlers() {
    // Installed by the view before the main window runs; read on its thread.
    return g_mainDialogs;
}

} // namespace tessaro

namespace {

std::mutex g_splashMutex;
CSplashWnd::View g_splashView;
bool g_splashShown = false;

CSplashWnd::View SplashView() {
    std::lock_guard lock(g_splashMutex);
    return g_splashView;
}

} // namespace

void CSplashWnd::SetView(View view) {
    std::lock_guard lock(g_splashMutex);
    g_splashView = std::move(view);
    g_splashShown = false;
}

void CSplashWnd::ShowSplashScreen(int bitmapId, HWND owner) {
    const View view = SplashView();
    {
        std::lock_guard lock(g_splashMutex);
        if (g_splashShown || !view.show) {
            return;
        }
        g_splashShown = true;
    }
    view.show(bitmapId, owner);
}

void CSplashWnd::HideSplashScreen() {
    const View view = SplashView();
    {
        std::lock_guard lock(g_splashMutex);
        if (!g_splashShown) {
            return;
        }
        g_splashShown = false;
    }
    if (view.hide) {
        view.hide();
    }
}

void CSplashWnd::SetProgressRange(int lower, int upper) {
    const View view = SplashView();
    if (IsShown() && view.setRange) {
        view.setRange(lower, upper);
    }
}

void CSplashWnd::SetProgressPos(int position) {
    const View view = SplashView();
    if (IsShown() && view.setPos) {
        view.setPos(position);
    }
}

bool CSplashWnd::IsShown() {
    std::lock_guard lock(g_splashMutex);
    return g_splashShown;
}
