// A stand-in for Tessaro that the dolvar program tests put in a program folder.
// It writes each call, one a line, to the file named by DOLVAR_STUB_LOG:
//   InitModule <bytes> <0|1>     the record's size and whether all of it is zero
//   Connect
//   Command <code> "<parameters>" "<extra>"
// DOLVAR_STUB_CONNECT is the connect answer (default 1); DOLVAR_STUB_ANSWER the
// answer of every command but code 0 (default 1). Built twice: once without the
// connect export (STUB_WITHOUT_CONNECT).
#include "common/GlobalInfo.h"
#include "platform/export.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void Log(const std::string& line) {
    if (const char* file = std::getenv("DOLVAR_STUB_LOG"))
        std::ofstream(file, std::ios::app) << line << '\n';
}
long EnvNumber(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtol(value, nullptr, 0) : fallback;
}

} // namespace

QUILLON_EXPORT DWORD InitModule(_GLOBAL_INFO* pInfo) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(pInfo);
    bool zero = true;
    for (std::size_t i = 0; i < sizeof(_GLOBAL_INFO); ++i)
        zero = zero && bytes[i] == 0;
    Log("InitModule " + std::to_string(sizeof(_GLOBAL_INFO)) + " " + (zero ? "1" : "0"));
    return 0;
}

QUILLON_EXPORT DWORD DosCmdLineInterfaceEx(DWORD code, const char* parameters, const char* extra) {
    Log("Command " + std::to_string(code) + " \"" + parameters + "\" \"" + extra + "\"");
    return code == 0 ? 1 : static_cast<DWORD>(EnvNumber("DOLVAR_STUB_ANSWER", 1));
}

#ifndef STUB_WITHOUT_CONNECT
QUILLON_EXPORT int DosCmdConnectWriter() {
    Log("Connect");
    return static_cast<int>(EnvNumber("DOLVAR_STUB_CONNECT", 1));
}
#endif
