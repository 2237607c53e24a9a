// Run-time binding of the system's libraries. A Windows name such as "Lathom.DLL"
// maps to "liblathom.so" in the program folder. A library may refuse to load by
// exporting QuillonModuleAttach() returning 0 (the stand-in for a failing
// InitInstance); QuillonModuleDetach() runs before it is unloaded, or at process end
// for a library still loaded then.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

inline constexpr const char* kModuleAttachSymbol = "QuillonModuleAttach";
inline constexpr const char* kModuleDetachSymbol = "QuillonModuleDetach";
// A refusing library may say why, in words for its user: const char* QuillonModuleRefusal().
inline constexpr const char* kModuleRefusalSymbol = "QuillonModuleRefusal";

// Null when the library is missing or refuses to load; GetLastLoadError() says why.
// As on Windows the attach function runs at the first load only and the detach
// function at the FreeLibrary that balances the last load.
PLATFORM_API HMODULE LoadLibrary(std::string_view name);
PLATFORM_API void* GetProcAddress(HMODULE module, const char* name);
PLATFORM_API BOOL FreeLibrary(HMODULE module);

namespace platform {

// Why the last LoadLibrary on this thread failed.
PLATFORM_API std::string GetLastLoadError();

// Whether the last LoadLibrary on this thread failed because the library itself
// refused (its QuillonModuleAttach answered 0), as opposed to a missing or broken
// file: callers stay silent about a refusal, since the library has already said why.
PLATFORM_API bool LastLoadRefused();
// What the library that refused the last LoadLibrary on this thread said of it, for
// its user; "" when it said nothing here (it may have told the user itself).
PLATFORM_API std::string LastLoadRefusal();

// "Lathom.DLL" -> "<program folder>/liblathom.so"; a path with a folder is kept as given.
PLATFORM_API std::filesystem::path ModulePathFor(std::string_view windowsName);

// Typed look-up: auto fn = platform::GetProc<int (*)(int)>(h, "Name");
template <class Fn> Fn GetProc(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(::GetProcAddress(module, name));
}

// The loader's lock, held while LoadLibrary, FreeLibrary and the exit's detach run
// (a library's attach and detach functions among them). A library that starts
// itself at an export's first call takes it before its own start-up lock, in the
// order the loader does, so two threads starting two libraries at once cannot
// each wait for the other.
PLATFORM_API std::recursive_mutex& LoaderLock();

} // namespace platform
