// The exported entry points: thin shims onto the application object. The library
// starts once per process, as Caddis does: in QuillonModuleAttach when the platform
// loader loads it (which may refuse the load), or at the first export a host calls
// after a plain dlopen; a start-up that failed answers every export as a library
// that was never there (0, nothing done).
#include "tessaro/Tessaro.h"

#include "common/ModuleStartUp.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "tessaro/WindowLoader.h"
#include "tessaro/core/App.h"
#include "tessaro/core/WindowlessTurn.h"
#include "tessaro/settings/SmartBurn.h"

#include <cstdlib>
#include <mutex>

namespace {

// The application object is theApp; the start-up keeps nothing else.
struct Started {};

void DetachAtExit();

bool RunAttach(Started&) {
    // The factories are read without a lock once exports run: they go in first. The
    // window's module loads only when a window is wanted.
    tessaro::InstallWindowModule();
    if (!theApp.InitInstance())
        return false;
    // A host that never unloads the library (or only dlcloses it) still gets the
    // settings of its run written back; the loader's own detach comes first when
    // it loaded the library.
    std::atexit(&DetachAtExit);
    return true;
}

void RunDetach(Started&) {
    // A host that unloads without ending its instance still gets the record back first.
    smartburn::DestroySmartBurn();
    theApp.ReleaseWindowlessRecord();
    theApp.ExitInstance();
}

quillon::ModuleStartUp<Started>& Lib() {
    static quillon::ModuleStartUp<Started> lib(&RunAttach, &RunDetach);
    return lib;
}

void DetachAtExit() {
    // The window's module stays: the process is ending, and at a dlclose it still
    // holds this library (see UnloadWindowModule).
    Lib().Detach();
}

// Whether the library has started (starting it at a host's first call). A host
// that loaded it without the platform loader hears once why it would not start.
bool Started() {
    if (Lib().Attached() != nullptr)
        return true;
    static std::once_flag told;
    std::call_once(told, [] {
        if (const std::string& why = theApp.LoadRefusal(); !why.empty())
            ::MessageBox(nullptr, why, "Error", MB_OK);
    });
    return false;
}

} // namespace

QUILLON_EXPORT DWORD ModuleEntry() {
    return Started() ? theApp.ModuleEntry() : 0;
}

// An addition to the launcher's two calls: 1 when the main window that ModuleEntry
// ran failed its start-up, so the launcher can end with a failure status.
QUILLON_EXPORT DWORD QuillonStartFailed() {
    return theApp.StartFailed() ? 1 : 0;
}

QUILLON_EXPORT DWORD InitModule(_GLOBAL_INFO* pInfo) {
    if (!Started())
        return 0;
    const tessaro::WindowlessTurn turn;
    return theApp.InitModule(pInfo);
}

QUILLON_EXPORT DWORD SetMsgWnd(HWND hwnd) {
    if (!Started())
        return 0;
    const tessaro::WindowlessTurn turn;
    return theApp.SetMsgWnd(hwnd);
}

QUILLON_EXPORT DWORD DosCmdLineInterface(DWORD command, const char* parameters) {
    return DosCmdLineInterfaceEx(command, parameters, "");
}

QUILLON_EXPORT DWORD DosCmdLineInterfaceEx(DWORD command, const char* parameters, const char* extra) {
    if (!Started())
        return 0;
    const tessaro::WindowlessTurn turn;
    return theApp.DosCmdLineInterfaceEx(command, parameters, extra);
}

QUILLON_EXPORT int DosCmdConnectWriter() {
    if (!Started())
        return 0;
    const tessaro::WindowlessTurn turn;
    return theApp.DosCmdConnectWriter();
}

QUILLON_EXPORT DWORD WinAppInterface(DWORD operation, const char* data) {
    if (!Started())
        return 0;
    const tessaro::WindowlessTurn turn;
    return theApp.WinAppInterface(operation, data);
}

// ---- smart programming for an outside host ----------------------------------------

QUILLON_EXPORT void SelectLang(int codePage) {
    if (Started())
        smartburn::SelectLang(theApp, codePage);
}

QUILLON_EXPORT int CreateSmartBurn(const char* icName) {
    return Started() ? smartburn::CreateSmartBurn(theApp, icName) : 0;
}

QUILLON_EXPORT void InitalizeData(const _stPARTIALLOCKFUN* partial) {
    if (Started())
        smartburn::InitalizeData(partial);
}

QUILLON_EXPORT int ShowSmartBurn(const char* spcFile) {
    return Started() ? smartburn::ShowSmartBurn(spcFile) : 0;
}

QUILLON_EXPORT int OutputSmartBurnData(int flags, BYTE** block, int* length) {
    return Started() ? smartburn::OutputSmartBurnData(flags, block, length) : 0;
}

QUILLON_EXPORT int ParseSmartBurnData(BYTE* flags, const BYTE* block) {
    return Started() ? smartburn::ParseSmartBurnData(flags, block) : 0;
}

QUILLON_EXPORT int SaveConfig(const char* path) {
    return Started() ? smartburn::SaveConfig(path) : 0;
}

QUILLON_EXPORT void DestroySmartBurn() {
    if (Started())
        smartburn::DestroySmartBurn();
}

// Read by the platform loader once QuillonModuleAttach has refused the load.
QUILLON_EXPORT const char* QuillonModuleRefusal() {
    return theApp.LoadRefusal().c_str();
}

QUILLON_EXPORT int QuillonModuleAttach() {
    return Lib().AttachAgain() ? 1 : 0;
}

QUILLON_EXPORT void QuillonModuleDetach() {
    Lib().Detach();
    tessaro::UnloadWindowModule();
}
