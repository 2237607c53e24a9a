// The seams through which the application object reaches parts that are built
// elsewhere: the main object (window-less for the console and outside-program
// exports, or run as the modal main window), the open-file dialog and the splash
// window. The main window registers them when it joins the library; until then
// the exports that need a main object fail and the services do nothing.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CTessaroApp;
class CBodyInfo;
struct _GLOBAL_INFO;

namespace tessaro {

// What the console and outside-program exports run on the window-less main object.
class CMainObject {
public:
    virtual ~CMainObject() = default;

    virtual DWORD DosCmdLineProcessor(DWORD command, const char* parameters, const char* extra) = 0;
    // Binds the writer libraries; 0 when one is missing.
    virtual int LoadCorrespondingDLL(int bDosCmd) = 0;
    virtual int CMDConnectWriter() = 0;
    virtual DWORD WinAppOpProcessor(DWORD operation, const char* data) = 0;
    // Building the IC list hands the main object the application's database and record.
    virtual void AttachAppData(CBodyInfo* /*bodyInfo*/, _GLOBAL_INFO* /*info*/) {}
    // Frees the buffers it put into the front end's record and clears their fields,
    // keeping what the front end set itself. They were allocated here, so they go
    // back before the library does.
    virtual void ReleaseRecordBuffers() {}
};

struct MainObjectFactories {
    // Builds the window-less main object (its constructor registers it with the app).
    std::function<std::unique_ptr<CMainObject>(CTessaroApp&)> createWindowless;
    // Builds the main window and runs it modally until it ends: 1, or 0 when its
    // start-up failed.
    std::function<DWORD(CTessaroApp&)> runModal;
};

// Installs the factories (empty members: none). Returns the previous set.
MainObjectFactories SetMainObjectFactories(MainObjectFactories factories);
const MainObjectFactories& GetMainObjectFactories();

// The open-file dialog of programming files.
struct OpenFileRequest {
    HWND owner = nullptr;
    std::string title;      // "Open File"
    std::string defaultExt; // empty: none
    std::string filter;     // "Name(*.ext)|*.ext|...|" rows, as the system writes them
    std::string folder;     // where the chooser starts; empty: the chooser's own choice
    bool hideReadOnly = true;
};
// The chosen path, or nothing when the user cancelled.
using OpenFileDialogHandler = std::function<std::optional<std::string>(const OpenFileRequest&)>;
OpenFileDialogHandler SetOpenFileDialogHandler(OpenFileDialogHandler handler);
std::optional<std::string> ShowOpenFileDialog(const OpenFileRequest& request);

// The save-file dialog of programming files, with an overwrite prompt.
struct SaveFileRequest {
    HWND owner = nullptr;
    std::string proposedName; // the open file's name without ".ext", then "-read"
    std::string filter;       // "Name(*.ext)|*.ext|", as the system writes it
    std::string title;        // empty: "Save File"
    // The extension of the kind saved (".MTP"): a name typed without any extension
    // gets it, as a desktop chooser's default suffix adds it (the chooser should add
    // it before it asks about replacing a file). Empty: none.
    std::string defaultExt;
};
// The chosen path, or nothing when the user cancelled.
using SaveFileDialogHandler = std::function<std::optional<std::string>(const SaveFileRequest&)>;
SaveFileDialogHandler SetSaveFileDialogHandler(SaveFileDialogHandler handler);
// The chosen path, completed with the request's default extension when the name
// has none: a file saved under a name without its kind's extension could not be
// opened again.
std::optional<std::string> ShowSaveFileDialog(const SaveFileRequest& request);

// The folder chooser: the chosen folder, or nothing when the user cancelled.
using FolderDialogHandler = std::function<std::optional<std::string>(HWND owner, const std::string& title)>;
FolderDialogHandler SetFolderDialogHandler(FolderDialogHandler handler);
std::optional<std::string> ShowFolderDialog(HWND owner, const std::string& title);

// The main window's own dialogs, scriptable in tests. A window-less main object
// never opens them. Unset members answer as a user who declines would.
struct MainDialogHandlers {
    // Offers to save the changed programming file before the program ends
    // (the file's name as the application knows it); nothing is asked without one.
    // False: the user chose to save and the save did not happen (the file chooser
    // was cancelled, or writing failed), so the program must stay.
    std::function<bool(const std::string& fileName)> offerSaveOnExit;
    // The smart-programming window, modal; the text of the detected-IC field,
    // whether the security-mode variant is wanted.
    std::function<void(const std::string& detectedIc, bool securityMode)> smartProgramming;
};
// Installs the handlers; returns the previous set.
MainDialogHandlers SetMainDialogHandlers(MainDialogHandlers handlers);
const MainDialogHandlers& GetMainDialogHandlers();

} // namespace tessaro

// The splash window shown while the IC list is built. Nothing visible happens
// while no view is installed.
class CSplashWnd {
public:
    struct View {
        std::function<void(int bitmapId, HWND owner)> show;
        std::function<void()> hide;
        std::function<void(int lower, int upper)> setRange;
        std::function<void(int pos)> setPos;
    };
    // Installs the view that draws the splash (empty: none).
    static void SetView(View view);

    static void ShowSplashScreen(int bitmapId, HWND owner);
    static void HideSplashScreen();
    static void SetProgressRange(int lower, int upper);
    static void SetProgressPos(int position);
    static bool IsShown();
};
