// The dialog interface of the engineering and small tool dialogs: the main window
// hands a dialog's controller to the installed handler, which runs it modally (the
// Qt views, or a script in tests) and answers IDOK or IDCANCEL. Nothing is
// installed for the window-less main object, so there every dialog answers
// IDCANCEL without a window. The file and folder choosers these dialogs open go
// through the same interface.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <optional>
#include <string>

class CHideFunction;
class CModifyICParamDlg;
class CModifyVDDDlg;
class About;
class CCheckOptViewer;
class CExtraFunction;
class CSimplyLCMDlg;

namespace tessaro {

// An open- or save-file chooser, filters written as the system writes them
// ("Name (*.ext)|*.ext||").
struct FileDialogRequest {
    std::string title;
    std::string filter;
    std::string defaultExt; // "*.hex"
    bool save = false;
    bool mustExist = false; // open: only an existing file can be chosen
};

struct ToolDialogHandlers {
    std::function<int(CHideFunction&)> hideFunction;
    std::function<int(CModifyICParamDlg&)> modifyICParam;
    std::function<int(CModifyVDDDlg&)> modifyVdd;
    std::function<int(About&)> about;
    std::function<int(CCheckOptViewer&)> checkOptViewer;
    std::function<int(CExtraFunction&)> extraFunction;
    std::function<int(CSimplyLCMDlg&)> simplyLcm;
    // The chosen path, or nothing when the user cancelled.
    std::function<std::optional<std::string>(const FileDialogRequest&)> fileDialog;
    std::function<std::optional<std::string>(const std::string& title)> folderDialog;
};

// Installs the handlers (empty members: none); returns the previous set.
ToolDialogHandlers SetToolDialogHandlers(ToolDialogHandlers handlers);
const ToolDialogHandlers& GetToolDialogHandlers();

// Runs a dialog through its handler: IDOK or IDCANCEL (IDCANCEL without a handler).
int RunToolDialog(CHideFunction& dialog);
int RunToolDialog(CModifyICParamDlg& dialog);
int RunToolDialog(CModifyVDDDlg& dialog);
int RunToolDialog(About& dialog);
int RunToolDialog(CCheckOptViewer& dialog);
int RunToolDialog(CExtraFunction& dialog);
int RunToolDialog(CSimplyLCMDlg& dialog);
std::optional<std::string> ShowToolFileDialog(const FileDialogRequest& request);
std::optional<std::string> ShowToolFolderDialog(const std::string& title);

} // namespace tessaro
