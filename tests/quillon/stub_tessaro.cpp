// A stand-in for Tessaro that the launcher tests put in a program folder. It writes
// what happens to it, one fact per line, to the file named by QUILLON_STUB_LOG:
//   ATTACH                    the library was loaded (and refuses when
//                             QUILLON_STUB_REFUSE is set, saying QUILLON_STUB_REFUSAL)
//   InitModule <bytes> <0|1>  the record's size as seen and whether all of it is zero
//   ModuleEntry
// and reports a failed start-up of its main window when QUILLON_STUB_START_FAILS is set.
// Built twice: once with the two entry points, once (STUB_WITHOUT_ENTRIES) without.
#include "common/GlobalInfo.h"
#include "platform/export.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void Log(const std::string& line) {
    if (const char* file = std::getenv("QUILLON_STUB_LOG"))
        std::ofstream(file, std::ios::app) << line << '\n';
}

} // namespace

// What the refusal says, from QUILLON_STUB_REFUSAL ("" when unset).
QUILLON_EXPORT const char* QuillonModuleRefusal() {
    const char* text = std::getenv("QUILLON_STUB_REFUSAL");
    return text != nullptr ? text : "";
}

QUILLON_EXPORT int QuillonModuleAttach() {
    Log("ATTACH");
    return std::getenv("QUILLON_STUB_REFUSE") != nullptr ? 0 : 1;
}

#ifndef STUB_WITHOUT_ENTRIES
QUILLON_EXPORT DWORD InitModule(_GLOBAL_INFO* pInfo) {
    if (pInfo == nullptr) {
        Log("InitModule null");
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(pInfo);
    bool zero = true;
    for (std::size_t i = 0; i < sizeof(_GLOBAL_INFO); ++i)
        zero = zero && bytes[i] == 0;
    Log("InitModule " + std::to_string(sizeof(_GLOBAL_INFO)) + " " + (zero ? "1" : "0"));
    return 1;
}

QUILLON_EXPORT DWORD ModuleEntry() {
    Log("ModuleEntry");
    return 1;
}

QUILLON_EXPORT DWORD QuillonStartFailed() {
    return std::getenv("QUILLON_STUB_START_FAILS") != nullptr ? 1 : 0;
}
#endif
