// An outside host of FennickIap with no Qt application of its own, as a development
// environment loads it: the reports shown (ShowMsg(1)), then the adapter asked for
// and an update asked of ids the model table does not name. Prints what each
// export answered and the report it kept.
//   fennickiap-report-host LIBRARY IMAGE
#include "platform/module.h"
#include "platform/wintypes.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fennickiap-report-host LIBRARY IMAGE\n");
        return 2;
    }
    HMODULE iap = LoadLibrary(argv[1]);
    if (iap == nullptr) {
        std::fprintf(stderr, "%s\n", platform::GetLastLoadError().c_str());
        return 1;
    }
    const auto showMsg = platform::GetProc<int (*)(int)>(iap, "ShowMsg");
    const auto getType = platform::GetProc<int (*)(WORD*)>(iap, "GetFennickType");
    const auto update = platform::GetProc<int (*)(WORD, WORD, const char*, HWND)>(iap, "UpdateFW2");
    const auto errorMsg = platform::GetProc<std::string (*)()>(iap, "GetErrorMsg");
    if (!showMsg || !getType || !update || !errorMsg)
        return 1;
    showMsg(1);
    WORD kind = 0xFFFF;
    const int found = getType(&kind);
    std::printf("GetFennickType %d kind %u: %s\n", found, unsigned{kind}, errorMsg().c_str());
    std::fflush(stdout);
    const int updated = update(0x9999, 0x3A51, argv[2], nullptr);
    std::printf("UpdateFW2 %d: %s\n", updated, errorMsg().c_str());
    // The leak checker ends a sanitized process at its exit without flushing.
    std::fflush(stdout);
    FreeLibrary(iap);
    return 0;
}
