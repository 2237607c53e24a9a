// The exported entry points: thin shims onto the application object.
#include "tessaro/Tessaro.h"

#include "tessaro/WindowLoader.h"
#include "tessaro/core/App.h"
#include "tessaro/settings/SmartBurn.h"

QUILLON_EXPORT DWORD ModuleEntry() {
    return theApp.ModuleEntry();
}

// An addition to the launcher's two calls: 1 when the main window that ModuleEntry
// ran failed its start-up, so the launcher can end with a failure status.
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

// ---- smart programming for an outside host ----------------------------------------

QUILLON_EXPORT void SelectLang(int codePage) {
    smartburn::SelectLang(theApp, codePage);
}

QUILLON_EXPORT int CreateSmartBurn(const char* icName) {
    return smartburn::CreateSmartBurn(theApp, icName);
}

QUILLON_EXPORT void InitalizeData(const _stPARTIALLOCKFUN* partial) {
    smartburn::InitalizeData(partial);
}

QUILLON_EXPORT int ShowSmartBurn(const char* spcFile) {
    return smartburn::ShowSmartBurn(spcFile);
}

QUILLON_EXPORT int OutputSmartBurnData(int flags, BYTE** block, int* length) {
    return smartburn::OutputSmartBurnData(flags, block, length);
}

QUILLON_EXPORT int ParseSmartBurnData(BYTE* flags, const BYTE* block) {
    return smartburn::ParseSmartBurnData(flags, block);
}

QUILLON_EXPORT int SaveConfig(const char* path) {
    return smartburn::SaveConfig(path);
}

QUILLON_EXPORT void DestroySmartBurn() {
    smartburn::DestroySmartBurn();
}

// Read by the platform loader once QuillonModuleAttach has refused the load.
QUILLON_EXPORT const char* QuillonModuleRefusal() {
    return theApp.LoadRefusal().c_str();
}

QUILLON_EXPORT int QuillonModuleAttach() {
    // The factories are read without a lock once exports run: they go in first. The
    // window's module loads only when a window is wanted.
    tessaro::InstallWindowModule();
    return theApp.InitInstance() ? 1 : 0;
}

QUILLON_EXPORT void QuillonModuleDetach() {
    // A host that unloads without ending its instance still gets the record back first.
    smartburn::DestroySmartBurn();
    theApp.ReleaseWindowlessRecord();
    theApp.ExitInstance();
    tessaro::UnloadWindowModule();
}
