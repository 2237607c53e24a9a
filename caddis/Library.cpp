#include "caddis/Library.h"

#include "caddis/Strings.h"
#include "caddis/legacy/Primitives.h"
#include "common/ModuleStartUp.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/winmsg.h"
#include "qtplatform/HostWindow.h"

#include <cstdlib>

#include <dlfcn.h>

namespace caddis {

namespace {

constexpr const char* kAppDataFailed = "Failed to get directory of AppData(Caddis.dll)";
constexpr DWORD kUnloadWaitMs = 3000;

void ShowError(const std::string& text) {
    qtplatform::ShowHostMessageBox(text, kCaption, MB_OK | MB_ICONERROR);
}

// How long the unload waits for the adapter lock: a stuck holder elsewhere must
// not hang this process's exit. CADDIS_UNLOAD_WAIT_MS lets tests shorten it.
DWORD UnloadWaitMs() {
    const char* text = std::getenv("CADDIS_UNLOAD_WAIT_MS");
    const long ms = text ? std::strtol(text, nullptr, 10) : 0;
    return ms > 0 && ms <= 60000 ? static_cast<DWORD>(ms) : kUnloadWaitMs;
}

bool ReadAppData(ProcessState& s) {
    HMODULE qz = LoadLibrary((s.moduleFolder / "libqzcommon.so").string());
    if (!qz)
        return false;
    using GetAppDataFn = BOOL (*)(char*, int);
    auto get = platform::GetProc<GetAppDataFn>(qz, "GetAppDataPath_IDE");
    char folder[MAX_PATH] = {};
    const bool ok = get && get(folder, 1) && folder[0] != '\0';
    FreeLibrary(qz);
    if (ok)
        s.appData = folder;
    return ok;
}

void LoadRondure(ProcessState& s) {
    // Windows looks in the application's folder first, then on the search path.
    s.rondure = ::dlopen((s.moduleFolder / "librondure.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!s.rondure)
        s.rondure = ::dlopen("librondure.so", RTLD_NOW | RTLD_LOCAL);
    if (!s.rondure)
        return;
    s.doEVPowerOnReset = reinterpret_cast<DoEVPowerOnResetFn>(::dlsym(s.rondure, "DoEVPowerOnReset"));
    s.createEVPORTable = reinterpret_cast<CreateEVPORTableFn>(::dlsym(s.rondure, "CreateEVPORTable"));
    const char* qzbin = std::getenv("QZBIN");
    if (!qzbin || !s.createEVPORTable)
        return;
    for (const auto& folder : SplitFolderList(qzbin))
        if (auto ini = platform::FindFileNoCase(folder, "Caddis.INI")) {
            s.createEVPORTable(ini->c_str());
            return;
        }
}

void DetachAtExit();

bool RunAttach(ProcessState& s) {
    s.closeLcdSimMessage = RegisterWindowMessage("CLOSE_LCD_SIM");
    s.moduleFolder = platform::ModuleFolder(reinterpret_cast<const void*>(&RunAttach));
    if (!ReadAppData(s)) {
        ShowError(kAppDataFailed);
        return false;
    }
    s.settingsFile = SettingsFileIn(s.appData);
    std::string why;
    s.section = SharedSection::Open(why);
    if (!s.section) {
        ShowError(LoadCaddisString(IDS_MUTEX_FAILED));
        return false;
    }
    LoadRondure(s);
    // The emulators' driver: its failure is remembered, and the driver ports then answer 0.
    legacy::OpenDriver();
    // The unload closes this process's adapter handle through the transport, so
    // the transport must outlive it: its state is made now, before the exit hook
    // below, and is therefore torn down after that hook has run.
    QZ_GetConnectStatus(nullptr);
    std::atexit(&DetachAtExit);
    return true;
}

void RunDetach(ProcessState& s) {
    if (s.rondure)
        ::dlclose(s.rondure);
    s.rondure = nullptr;
    s.doEVPowerOnReset = nullptr;
    s.createEVPORTable = nullptr;
    CloseAdapter(s, UnloadWaitMs());
    // Never keep a process from ending: when the lock stays out of reach its handle
    // goes anyway, and its entry is dropped by the next process that finds it dead.
    if (s.adapter)
        QZ_CloseDevice(s.adapter);
    s.adapter = nullptr;
    s.section.reset();
}

quillon::ModuleStartUp<ProcessState>& Lib() {
    static quillon::ModuleStartUp<ProcessState> lib(&RunAttach, &RunDetach);
    return lib;
}

void Detach() {
    Lib().Detach();
}

void DetachAtExit() {
    Detach();
}

bool Attach() {
    return Lib().Attach();
}

} // namespace

ProcessState* Attached() {
    return Lib().Attached();
}

} // namespace caddis

QUILLON_EXPORT int QuillonModuleAttach() {
    return caddis::Attach() ? 1 : 0;
}

QUILLON_EXPORT void QuillonModuleDetach() {
    caddis::Detach();
}
