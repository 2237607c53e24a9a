// The Corrow tool window in a process of its own: a window of class
// CORROWCLASS that prints each WM_COPYDATA it receives as
// "<dwData> <cbData> <bytes in hexadecimal>" on a line of its own, until its
// standard input closes.
#include "platform/winmsg.h"

#include <cstdio>
#include <poll.h>
#include <unistd.h>

int main() {
    HWND wnd = CreateWindowHandle(
        [](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
            if (msg != WM_COPYDATA)
                return 0;
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            std::printf("%lu %lu ", static_cast<unsigned long>(cds->dwData),
                        static_cast<unsigned long>(cds->cbData));
            const auto* bytes = static_cast<const unsigned char*>(cds->lpData);
            for (DWORD i = 0; i < cds->cbData; ++i)
                std::printf("%02X", bytes[i]);
            std::printf("\n");
            std::fflush(stdout);
            return 1;
        },
        "CORROWCLASS");
    if (!wnd)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        WaitAndPumpMessages(50);
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
            char c;
            if (::read(STDIN_FILENO, &c, 1) <= 0)
                break;
        }
    }
    DestroyWindow(wnd);
    return 0;
}
