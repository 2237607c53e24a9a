/*
 * Keeps one process-wide set of dialog handlers and routes each tool dialog, and the file and
 * folder choosers, to its member. An empty member answers IDCANCEL or nothing, so the code runs
 * without any window. Handlers are swapped under a mutex, but reads are unlocked and return a
 * reference to the same global, so a later Set changes what earlier callers see.
 */
#include "tessaro/settings/ToolDialogs.h"

#include <mutex>
#include <utility>

namespace tessaro {

namespace {

std::mutex g_mutex;
ToolDialogHandlers g_handlers;

template <class Dialog> int Run(const std::function<int(Dialog&)>& handler, Dialog& dialog) {
    // A missing handler counts as a cancelled dialog.
    return handler ? handler(dialog) : IDCANCEL;
}

} // namespace

ToolDialogHandlers SetToolDialogHandlers(ToolDialogHandlers handlers) {
    std::lock_guard lock(g_mutex);
    // Swapping hands the previous set back, so the caller can put it back afterwards.
    std::swap(g_handlers, handlers);
    return handlers;
}

const ToolDialogHandlers& GetToolDialogHandlers() {
    // Installed before the main window runs and read on its thread only.
    return g_handlers;
}

int RunToolDialog(CHideFunction& dialog) {
    return Run(GetToolDialogHandlers().hideFunction, dialog);
}
int RunToolDialog(CModifyICParamDlg& dialog) {
    return Run(GetToolDialogHandlers().modifyICParam, dialog);
}
int RunToolDialog(CModifyVDDDlg& dialog) {
    return Run(GetToolDialogHandlers().modifyVdd, dialog);
}
int RunToolDialog(About& dialog) {
    return Run(GetToolDialogHandlers().about, dialog);
}
int RunToolDialog(CCheckOptViewer& dialog) {
    return Run(GetToolDialogHandlers().checkOptViewer, dialog);
}
int RunToolDialog(CExtraFunction& dialog) {
    return Run(GetToolDialogHandlers().extraFunction, dialog);
}
int RunToolDialog(CSimplyLCMDlg& dialog) {
    return Run(GetToolDialogHandlers().simplyLcm, dialog);
}

std::optional<std::string> ShowToolFileDialog(const FileDialogRequest& request) {
    const auto& handler = GetToolDialogHandlers().fileDialog;
    return handler ? handler(request) : std::nullopt;
}

std::optional<std::string> ShowToolFolderDialog(const std::string& title) {
    const auto& handler = GetToolDialogHandlers().folderDialog;
    return handler ? handler(title) : std::nullopt;
}

} // namespace tessaro
