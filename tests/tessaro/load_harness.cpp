// Loads Tessaro the way the front ends do, from the folder this program lies in,
// and prints what happened, one fact per line:
//   BOX <caption>|<text>       a message box that was shown
//   LOAD <0|1>                 whether the library loaded
//   MAPPED <0|1>               whether the library is still in the process afterwards
//   LOAD-AGAIN <0|1>           a second load of a refused library
//   <export> <result>          results of the exports
//   CALLER <type>              the record's caller type after the first connect
// With the argument "keep" it ends with the library still loaded, as the launcher does;
// with "windowless" it never runs the main window (only the window-less exports);
// with "quiet" it also connects once more with the caller's messages switched off
// and prints the switch afterwards (SHOWMSG <value>); with "pinned" another holder
// keeps the library mapped across the loader's unload, as the system may.
#include "common/GlobalInfo.h"
#include "platform/module.h"
#include "platform/msgbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <string>

namespace {

bool LibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libtessaro.so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const bool keep = argc > 1 && std::strcmp(argv[1], "keep") == 0;
    const bool quiet = argc > 1 && std::strcmp(argv[1], "quiet") == 0;
    const bool windowless = quiet || (argc > 1 && std::strcmp(argv[1], "windowless") == 0);
    if (argc > 1 && std::strcmp(argv[1], "pinned") == 0 &&
        ::dlopen("./libtessaro.so", RTLD_NOW | RTLD_LOCAL) == nullptr) {
        std::printf("PIN-FAILED %s\n", ::dlerror());
    }
    if (quiet) {
        ::setenv("PINDLE_SIM", "no-writer.sock", 1); // no writer answers, whatever is plugged in
    }
    platform::SetMessageBoxHandler([](HWND, const std::string& text, const std::string& caption, UINT) {
        std::printf("BOX %s|%s\n", caption.c_str(), text.c_str());
        return IDOK;
    });

    HMODULE tessaro = LoadLibrary("Tessaro.DLL");
    std::printf("LOAD %d\n", tessaro != nullptr ? 1 : 0);
    if (tessaro == nullptr) {
        std::printf("MAPPED %d\n", LibraryMapped() ? 1 : 0);
        // A refused library is not remembered as loaded: asking again asks the library again.
        std::printf("LOAD-AGAIN %d\n", LoadLibrary("Tessaro.DLL") != nullptr ? 1 : 0);
        return 0;
    }

    using Entry = DWORD (*)();
    using Init = DWORD (*)(_GLOBAL_INFO*);
    using DosEx = DWORD (*)(DWORD, const char*, const char*);
    using Connect = int (*)();
    const auto moduleEntry = platform::GetProc<Entry>(tessaro, "ModuleEntry");
    const auto initModule = platform::GetProc<Init>(tessaro, "InitModule");
    const auto dosEx = platform::GetProc<DosEx>(tessaro, "DosCmdLineInterfaceEx");
    const auto connect = platform::GetProc<Connect>(tessaro, "DosCmdConnectWriter");
    for (const char* name : {"ModuleEntry", "InitModule", "SetMsgWnd", "DosCmdLineInterface",
                             "DosCmdLineInterfaceEx", "DosCmdConnectWriter", "WinAppInterface"}) {
        std::printf("EXPORT %s %d\n", name, ::GetProcAddress(tessaro, name) != nullptr ? 1 : 0);
    }
    // Internals stay hidden.
    std::printf("HIDDEN %d\n", ::GetProcAddress(tessaro, "theApp") == nullptr ? 1 : 0);

    std::printf("ModuleEntry-before-init %u\n", moduleEntry());
    std::printf("DosCmdLineInterfaceEx-before-init %u\n", dosEx(1, "", ""));
    static _GLOBAL_INFO info;
    std::memset(&info, 0, sizeof(info));
    std::printf("InitModule %u\n", initModule(&info));
    if (!windowless) {
        std::printf("ModuleEntry %u\n", moduleEntry());
    }
    std::fflush(stdout);
    std::printf("DosCmdConnectWriter %d\n", connect());
    std::printf("CALLER %u\n", static_cast<unsigned>(info.dwCallerType));
    std::printf("DosCmdLineInterfaceEx %u\n", dosEx(1, "", ""));
    if (quiet) {
        info.bIsShowMsg = 0;
        std::printf("DosCmdConnectWriter-quiet %d\n", connect());
        std::printf("SHOWMSG %d\n", info.bIsShowMsg);
    }
    if (keep) {
        return 0; // the process ends with the library loaded
    }
    FreeLibrary(tessaro);
    std::printf("MAPPED %d\n", LibraryMapped() ? 1 : 0);
    return 0;
}
