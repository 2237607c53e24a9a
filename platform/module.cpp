// LoadLibrary and friends over dlopen. As on Windows, a library's attach function
// runs once when it is first loaded and its detach function once when the last
// FreeLibrary lets it go, or when the process ends with the library still loaded;
// loads in between only count.
#include "platform/module.h"
#include "platform/nocase.h"

#include "platform/paths.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <unordered_map>
#include <utility>

// Under the leak checker a library stays mapped after its last FreeLibrary: blocks
// that only an unloaded library's static data still points to would otherwise be
// reported as leaks, with no name to tell where they came from. Attach and detach
// still run exactly as in a plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeepMapped = RTLD_NODELETE;
#else
constexpr int kKeepMapped = 0;
#endif

namespace {

using ::platform::detail::ToLower;

namespace fs = std::filesystem;

thread_local std::string t_lastLoadError;
thread_local bool t_lastLoadRefused = false;
thread_local std::string t_lastLoadRefusal;

// Recursive, like the Windows loader lock: an attach function may load libraries itself.
struct Modules {
    std::recursive_mutex mutex;
    std::unordered_map<void*, unsigned> loads; // dlopen handle -> our loads of it
};

Modules& Loaded() {
    static Modules modules;
    return modules;
}

// A symbol defined by the library itself. dlsym() also searches the libraries it
// depends on, so a dependency's attach function would decide whether this one
// loads, and GetProcAddress would hand out a dependency's function; Windows looks
// only at the module's own exports.
void* OwnSymbol(void* handle, const char* name) {
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr)
        return nullptr;
    link_map* own = nullptr;
    link_map* definer = nullptr;
    Dl_info info{};
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        ::dladdr1(symbol, &info, reinterpret_cast<void**>(&definer), RTLD_DL_LINKMAP) == 0)
        return nullptr;
    return definer == own ? symbol : nullptr;
}

void Detach(void* handle) {
    using DetachFn = void (*)();
    if (auto detach = reinterpret_cast<DetachFn>(OwnSymbol(handle, kModuleDetachSymbol)))
        detach();
}

// Windows detaches every library still loaded when the process ends; programs such
// as the launcher never free the libraries they load and rely on it. Registered
// after each attach of a library that has a detach function, so it runs before the
// state that attach set up is torn down; the first run detaches all of them.
void DetachAllAtExit() {
    Modules& modules = Loaded();
    std::lock_guard lock(modules.mutex);
    // Taken out first: a detach function that frees a library it loaded finds it
    // no longer counted, instead of changing the map under this loop.
    const auto loaded = std::exchange(modules.loads, {});
    for (const auto& [handle, loads] : loaded)
        Detach(handle);
}

std::string DlError() {
    const char* e = ::dlerror();
    return e != nullptr ? e : "unknown error";
}

} // namespace

namespace platform {

std::recursive_mutex& LoaderLock() {
    return Loaded().mutex;
}

} // namespace platform

HMODULE LoadLibrary(std::string_view name) {
    t_lastLoadError.clear();
    t_lastLoadRefused = false;
    t_lastLoadRefusal.clear();
    if (name.empty()) {
        t_lastLoadError = "no library name given";
        return nullptr;
    }
    const fs::path path = platform::ModulePathFor(name);
    Modules& modules = Loaded();
    std::lock_guard lock(modules.mutex);
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepMapped);
    if (handle == nullptr) {
        t_lastLoadError = DlError();
        return nullptr;
    }
    unsigned& loads = modules.loads[handle];
    if (loads == 0) {
        using Attach = int (*)();
        if (auto attach = reinterpret_cast<Attach>(OwnSymbol(handle, kModuleAttachSymbol));
            attach && attach() == 0) {
            using Refusal = const char* (*)();
            if (auto why = reinterpret_cast<Refusal>(OwnSymbol(handle, kModuleRefusalSymbol)))
                if (const char* text = why(); text != nullptr)
                    t_lastLoadRefusal = text;
            modules.loads.erase(handle);
            ::dlclose(handle);
            t_lastLoadError = path.string() + ": initialisation refused";
            t_lastLoadRefused = true;
            return nullptr;
        }
    }
    if (loads == 0 && OwnSymbol(handle, kModuleDetachSymbol) != nullptr)
        std::atexit(&DetachAllAtExit);
    ++loads;
    return static_cast<HMODULE>(handle);
}

void* GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr)
        return nullptr;
    return OwnSymbol(module, name);
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr)
        return FALSE;
    Modules& modules = Loaded();
    std::lock_guard lock(modules.mutex);
    const auto it = modules.loads.find(module);
    if (it == modules.loads.end())
        return FALSE; // not a handle of ours: never close what we did not open
    if (--it->second == 0) {
        modules.loads.erase(it);
        Detach(module);
    }
    return ::dlclose(module) == 0 ? TRUE : FALSE;
}

namespace platform {

std::string GetLastLoadError() {
    return t_lastLoadError;
}

bool LastLoadRefused() {
    return t_lastLoadRefused;
}

std::string LastLoadRefusal() {
    return t_lastLoadRefusal;
}

fs::path ModulePathFor(std::string_view windowsName) {
    if (windowsName.find('/') != std::string_view::npos)
        return fs::path(windowsName);
    if (windowsName.ends_with(".so"))
        return ProgramFolder() / windowsName;
    std::string base = ToLower(windowsName);
    if (base.ends_with(".dll"))
        base.resize(base.size() - 4);
    return ProgramFolder() / ("lib" + base + ".so");
}

} // namespace platform
