// An outside program that drives Tessaro through its host interface, one operation per
// line of its standard input ("<op> <text>"), so that a test can act on the writer
// between two operations. It loads the library from the folder it lies in, hands it a
// record and its window, and prints one fact per line:
//   TEXT <text>              a text the window heard
//   REPLY <wParam> <lParam>  an operation's end as the window heard it
//   OP<n> <result>           an operation's answer
//   RC <length>              op 5: the RC-area length the library left in the host's record
//   DONE                     the line has been served
#include "common/GlobalInfo.h"
#include "platform/module.h"
#include "platform/winmsg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

using InitFn = DWORD (*)(_GLOBAL_INFO*);
using SetMsgWndFn = DWORD (*)(HWND);
using WinAppFn = DWORD (*)(DWORD, const char*);

std::string Address(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}

} // namespace

int main() {
    HMODULE tessaro = LoadLibrary("Tessaro.DLL");
    if (tessaro == nullptr) {
        std::printf("LOAD 0\n");
        return 1;
    }
    const auto initModule = platform::GetProc<InitFn>(tessaro, "InitModule");
    const auto setMsgWnd = platform::GetProc<SetMsgWndFn>(tessaro, "SetMsgWnd");
    const auto winApp = platform::GetProc<WinAppFn>(tessaro, "WinAppInterface");
    if (!initModule || !setMsgWnd || !winApp) {
        std::printf("BIND 0\n");
        return 1;
    }
    static _GLOBAL_INFO info;
    std::memset(&info, 0, sizeof info);
    initModule(&info);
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

    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t blank = line.find(' ');
        const DWORD op = static_cast<DWORD>(std::strtoul(line.substr(0, blank).c_str(), nullptr, 10));
        std::string text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        // Op 5 gets a record of this program's with buffers of the given RC capacity.
        std::vector<BYTE> rom(8 << 20), rc(64);
        _GLOBAL_INFO record{};
        if (op == 5) {
            record.pbyROMData = rom.data();
            record.dwROMDataLen = static_cast<DWORD>(rom.size());
            record.pbyRCDataArea = rc.data();
            record.dwRCDataAreaLen = static_cast<DWORD>(rc.size());
            text = Address(&record) + " " + text;
        }
        std::printf("OP%u %u\n", op, winApp(op, text.c_str()));
        if (op == 5)
            std::printf("RC %u\n", record.dwRCDataAreaLen);
        std::printf("DONE\n");
        std::fflush(stdout);
    }
    FreeLibrary(tessaro);
    return 0;
}
