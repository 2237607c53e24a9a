// The registries behind the seams of AppServices.h.
#include "tessaro/core/AppServices.h"

#include "tessaro/core/FileIo.h"

#include <mutex>
#include <utility>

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

namespace {

// Installs a dialog seam under the lock and hands back the one it replaced.
template <typename Handler> Handler Install(Handler& slot, Handler handler) {
    std::lock_guard lock(g_servicesMutex);
    std::swap(slot, handler);
    return handler;
}

// Calls a dialog seam outside the lock (the dialog may run for long); with no view installed the
// dialog counts as cancelled.
template <typename Handler, typename... Args>
std::optional<std::string> Show(const Handler& slot, Args&&... args) {
    Handler handler;
    {
        std::lock_guard lock(g_servicesMutex);
        handler = slot;
    }
    if (!handler) {
        return std::nullopt;
    }
    return handler(std::forward<Args>(args)...);
}

} // namespace

OpenFileDialogHandler SetOpenFileDialogHandler(OpenFileDialogHandler handler) {
    return Install(g_openFileDialog, std::move(handler));
}

std::optional<std::string> ShowOpenFileDialog(const OpenFileRequest& request) {
    return Show(g_openFileDialog, request);
}

SaveFileDialogHandler SetSaveFileDialogHandler(SaveFileDialogHandler handler) {
    return Install(g_saveFileDialog, std::move(handler));
}

std::optional<std::string> ShowSaveFileDialog(const SaveFileRequest& request) {
    std::optional<std::string> chosen = Show(g_saveFileDialog, request);
    if (chosen) {
        *chosen = fileio::WithDefaultExtension(*chosen, request.defaultExt);
    }
    return chosen;
}

FolderDialogHandler SetFolderDialogHandler(FolderDialogHandler handler) {
    return Install(g_folderDialog, std::move(handler));
}

std::optional<std::string> ShowFolderDialog(HWND owner, const std::string& title) {
    return Show(g_folderDialog, owner, title);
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
