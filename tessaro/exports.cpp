// The exported entry points: thin shims onto the application object.
#include "tessaro/Tessaro.h"

#include "tessaro/core/App.h"
#include "tessaro/mainwindow/Install.h"

QUILLON_EXPORT DWORD ModuleEntry() {
    return theApp.ModuleEntry();
}

// Not of the original set: 1 when the main window that ModuleEntry ran failed its
// start-up, so the launcher can end with a failure status.
QUILLON_EXPORT DWORD QuillonStartFailed() {
    return theApp.StartFailed() ? 1 : 0;
}

QUILLON_EXPORT DWORD InitModule(_GLOBAL_INFO* pInfo) {
    return theApp.InitModule(pInfo);
}

QUILLON_EXPORT DWORD SetMsgWnd(HWND hwnd) {
    return theApp.SetMsgWnd(hwnd);
}

QUILLON_EXPORT DWORD DosCmdLineInterface(DWORD command, const char* parameters) {
    return theApp.DosCmdLineInterfaceEx(command, parameters, "");
}

QUILLON_EXPORT DWORD DosCmdLineInterfaceEx(DWORD command, const char* parameters, const char* extra) {
    return theApp.DosCmdLineInterfaceEx(command, parameters, extra);
}

QUILLON_EXPORT int DosCmdConnectWriter() {
    return theApp.DosCmdConnectWriter();
}

QUILLON_EXPORT DWORD WinAppInterface(DWORD operation, const char* data) {
    return theApp.WinAppInterface(operation, data);
}

QUILLON_EXPORT int QuillonModuleAttach() {
    // The factories are read without a lock once exports run: they go in first.
    tessaro::InstallMainWindow();
    return theApp.InitInstance() ? 1 : 0;
}

QUILLON_EXPORT void QuillonModuleDetach() {
    theApp.ExitInstance();
}
