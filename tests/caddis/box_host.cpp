// An outside host of Caddis with no Qt application and no message-box handler of
// its own, as a development environment loads it: the calls it is given, in
// order, each answered with a line of what the export returned once it returned.
//   caddis-box-host [--handler] LIBRARY CALL...
//   --handler      a host that answers message boxes itself: each is printed as
//                  "BOX caption|text" and answered OK
//   ice CONFIG     SetExecMode("Emulation"), then GetICEType(CONFIG)
//   volt           OCDI_Exist, then OCDI_GetVolt(1): the reading with its warning
//   speed          xconnect(2) (the FTDI cable), then SetConnectionSpeed(3)
//   flash          VxD_FLASH_Download of four bytes
// A library that refuses to load is answered "load 0" (its start-up's box shown).
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/wintypes.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

template <class F> F Bind(HMODULE module, const char* name) {
    const F fn = platform::GetProc<F>(module, name);
    if (fn == nullptr)
        std::fprintf(stderr, "no export %s\n", name);
    return fn;
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 1 && std::string_view(argv[1]) == "--handler") {
        platform::SetMessageBoxHandler([](HWND, const std::string& text, const std::string& caption, UINT) {
            std::printf("BOX %s|%s\n", caption.c_str(), text.c_str());
            return IDOK;
        });
        ++first;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: caddis-box-host [--handler] LIBRARY CALL...\n");
        return 2;
    }
    HMODULE caddis = LoadLibrary(argv[first]);
    std::printf("load %d\n", caddis != nullptr ? 1 : 0);
    std::fflush(stdout);
    if (caddis == nullptr)
        return 0;
    const auto setExecMode = Bind<void* (*)(const char*)>(caddis, "SetExecMode");
    const auto getIceType = Bind<int (*)(const char*)>(caddis, "GetICEType");
    const auto exist = Bind<int (*)()>(caddis, "OCDI_Exist");
    const auto getVolt = Bind<double (*)(int)>(caddis, "OCDI_GetVolt");
    const auto connect = Bind<int (*)(int)>(caddis, "xconnect");
    const auto setSpeed = Bind<void (*)(int)>(caddis, "SetConnectionSpeed");
    const auto flash = Bind<int (*)(const BYTE*, int, int, int, int)>(caddis, "VxD_FLASH_Download");
    if (!setExecMode || !getIceType || !exist || !getVolt || !connect || !setSpeed || !flash)
        return 1;
    for (int i = first + 1; i < argc; ++i) {
        const std::string_view call = argv[i];
        if (call == "ice" && i + 1 < argc) {
            setExecMode("Emulation");
            std::printf("GetICEType %d\n", getIceType(argv[++i]));
        } else if (call == "volt") {
            const int found = exist();
            std::printf("OCDI_Exist %d OCDI_GetVolt %.1f\n", found, getVolt(1));
        } else if (call == "speed") {
            connect(2);
            setSpeed(3);
            std::printf("SetConnectionSpeed\n");
        } else if (call == "flash") {
            const BYTE data[4] = {1, 2, 3, 4};
            std::printf("VxD_FLASH_Download %d\n", flash(data, 4, 0, 0, 1));
        } else {
            std::fprintf(stderr, "unknown call %s\n", argv[i]);
            return 2;
        }
        // The leak checker ends a sanitized process at its exit without flushing.
        std::fflush(stdout);
    }
    FreeLibrary(caddis);
    return 0;
}
