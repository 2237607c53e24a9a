// An outside host of FennickIap with no Qt application of its own, as a development
// environment loads it: the reports shown (ShowMsg(1)), then the calls it is given,
// in order, each answered with a line of what the export returned and the report
// it kept:
//   fennickiap-report-host LIBRARY CALL...
//   type                     GetFennickType
//   update IMAGE             UpdateFW
//   update2 PID VID IMAGE    UpdateFW2 (ids in hexadecimal)
//   box                      FennickBox
#include "platform/module.h"
#include "platform/wintypes.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fennickiap-report-host LIBRARY CALL...\n");
        return 2;
    }
    HMODULE iap = LoadLibrary(argv[1]);
    if (iap == nullptr) {
        std::fprintf(stderr, "%s\n", platform::GetLastLoadError().c_str());
        return 1;
    }
    const auto showMsg = platform::GetProc<int (*)(int)>(iap, "ShowMsg");
    const auto getType = platform::GetProc<int (*)(WORD*)>(iap, "GetFennickType");
    const auto update = platform::GetProc<int (*)(const char*, HWND)>(iap, "UpdateFW");
    const auto update2 = platform::GetProc<int (*)(WORD, WORD, const char*, HWND)>(iap, "UpdateFW2");
    const auto box = platform::GetProc<void (*)()>(iap, "FennickBox");
    const auto errorMsg = platform::GetProc<std::string (*)()>(iap, "GetErrorMsg");
    if (!showMsg || !getType || !update || !update2 || !box || !errorMsg)
        return 1;
    showMsg(1);
    for (int i = 2; i < argc; ++i) {
        const std::string_view call = argv[i];
        if (call == "type") {
            WORD kind = 0xFFFF;
            const int found = getType(&kind);
            std::printf("GetFennickType %d kind %u: %s\n", found, unsigned{kind}, errorMsg().c_str());
        } else if (call == "update" && i + 1 < argc) {
            const int updated = update(argv[++i], nullptr);
            std::printf("UpdateFW %d: %s\n", updated, errorMsg().c_str());
        } else if (call == "update2" && i + 3 < argc) {
            const auto pid = static_cast<WORD>(std::strtoul(argv[i + 1], nullptr, 16));
            const auto vid = static_cast<WORD>(std::strtoul(argv[i + 2], nullptr, 16));
            const int updated = update2(pid, vid, argv[i + 3], nullptr);
            i += 3;
            std::printf("UpdateFW2 %d: %s\n", updated, errorMsg().c_str());
        } else if (call == "box") {
            box();
            std::printf("FennickBox closed\n");
        } else {
            std::fprintf(stderr, "unknown call %s\n", argv[i]);
            return 2;
        }
        // The leak checker ends a sanitized process at its exit without flushing.
        std::fflush(stdout);
    }
    FreeLibrary(iap);
    return 0;
}
