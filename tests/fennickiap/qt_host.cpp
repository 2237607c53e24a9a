// An outside host of FennickIap with a Qt application of its own that asks for a
// firmware update on its GUI thread, as a development environment's window does:
//   fennickiap-qt-host LIBRARY IMAGE
// A Qt timer due at once is the host's own event: served while the update runs,
// it asks for a second update and an adapter query there. One fact per line:
//   timer served during|after the update
//   second UpdateFW <result>: <its GetErrorMsg>      (only when served during)
//   GetFennickType during the update <result>        (only when served during)
//   UpdateFW <result>: <GetErrorMsg>
//   statuses <count seen while the update ran>, <count not on the GUI thread>
#include "caddis/bootloader/BootProtocol.h"
#include "platform/module.h"
#include "platform/winmsg.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fennickiap-qt-host LIBRARY IMAGE\n");
        return 2;
    }
    QApplication app(argc, argv);
    HMODULE iap = LoadLibrary(argv[1]);
    if (iap == nullptr) {
        std::fprintf(stderr, "%s\n", platform::GetLastLoadError().c_str());
        return 1;
    }
    const auto showMsg = platform::GetProc<int (*)(int)>(iap, "ShowMsg");
    const auto getType = platform::GetProc<int (*)(WORD*)>(iap, "GetFennickType");
    const auto update = platform::GetProc<int (*)(const char*, HWND)>(iap, "UpdateFW");
    const auto errorMsg = platform::GetProc<std::string (*)()>(iap, "GetErrorMsg");
    if (!showMsg || !getType || !update || !errorMsg)
        return 1;
    showMsg(0);
    const std::string image = argv[2];
    bool updating = false;
    int statuses = 0;
    int elsewhere = 0;
    HWND wnd = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == fennick::boot::kWmIapStatus) {
            statuses += updating ? 1 : 0;
            elsewhere += QThread::currentThread() == app.thread() ? 0 : 1;
        }
        return 0;
    });
    QTimer::singleShot(0, &app, [&] {
        std::printf("timer served %s the update\n", updating ? "during" : "after");
        if (!updating)
            return;
        const int second = update(image.c_str(), nullptr);
        std::printf("second UpdateFW %d: %s\n", second, errorMsg().c_str());
        WORD kind = 0;
        std::printf("GetFennickType during the update %d\n", getType(&kind));
    });
    updating = true;
    const int result = update(image.c_str(), wnd);
    updating = false;
    std::printf("UpdateFW %d: %s\n", result, errorMsg().c_str());
    QCoreApplication::processEvents();
    std::printf("statuses %d, %d\n", statuses, elsewhere);
    std::fflush(stdout);
    DestroyWindow(wnd);
    FreeLibrary(iap);
    return 0;
}
