// What every outside host program of the tests does before its first operation: load
// Tessaro from its own folder, bind the three host exports, hand the library a record
// of its own and a window whose WM_FUN_MESSAGE texts and operation ends it prints, one
// fact per line:
//   LOAD 0 / BIND 0            the library or an export could not be had
//   TEXT <text>                a text the window heard
//   REPLY <wParam> <lParam>    an operation's end as the window heard it
#pragma once

#include "common/GlobalInfo.h"
#include "platform/module.h"
#include "platform/winmsg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace e2e {

using InitFn = DWORD (*)(_GLOBAL_INFO*);
using SetMsgWndFn = DWORD (*)(HWND);
using WinAppFn = DWORD (*)(DWORD, const char*);

struct WinAppHost {
    HMODULE library = nullptr;
    WinAppFn winApp = nullptr;
    _GLOBAL_INFO* record = nullptr;
};

// The host's record is the front end's for the whole run, as the library expects.
inline std::optional<WinAppHost> BindWinAppHost() {
    WinAppHost host;
    host.library = LoadLibrary("Tessaro.DLL");
    if (host.library == nullptr) {
        std::printf("LOAD 0\n");
        return std::nullopt;
    }
    const auto initModule = platform::GetProc<InitFn>(host.library, "InitModule");
    const auto setMsgWnd = platform::GetProc<SetMsgWndFn>(host.library, "SetMsgWnd");
    host.winApp = platform::GetProc<WinAppFn>(host.library, "WinAppInterface");
    if (!initModule || !setMsgWnd || !host.winApp) {
        std::printf("BIND 0\n");
        return std::nullopt;
    }
    static _GLOBAL_INFO info;
    std::memset(&info, 0, sizeof info);
    initModule(&info);
    host.record = &info;
    HWND window = CreateWindowHandle([](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg != WM_FUN_MESSAGE)
            return 0;
        if (wParam == FUN_MSG_TEXT && lParam != 0)
            std::printf("TEXT %s\n", reinterpret_cast<const char*>(lParam));
        else if (wParam == FUN_MSG_WINAPP_DONE || wParam == FUN_MSG_WINAPP_FAILED)
            std::printf("REPLY %lX %ld\n", static_cast<unsigned long>(wParam), static_cast<long>(lParam));
        std::fflush(stdout);
        return 0;
    });
    setMsgWnd(window);
    return host;
}

// A host address as the operations' texts carry it.
inline std::string HostAddress(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}

} // namespace e2e
