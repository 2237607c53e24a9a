// Another process with a published window of the class given as argument, standing
// for a running main window. Says "ready" once findable; WM_COPYDATA 999 ends it.
#include "platform/winmsg.h"

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

bool g_quit = false;

LRESULT Handle(HWND, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_COPYDATA && reinterpret_cast<const COPYDATASTRUCT*>(lParam)->dwData == 999) {
        g_quit = true;
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const pid_t parent = ::getppid();
    if (argc < 2 || ::getppid() != parent)
        return 1;
    HWND hwnd = CreateWindowHandle(Handle, argv[1]);
    if (hwnd == nullptr)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    while (!g_quit)
        WaitAndPumpMessages(1000);
    DestroyWindow(hwnd);
    return 0;
}
