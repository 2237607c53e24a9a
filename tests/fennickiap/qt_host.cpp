// An outside host of FennickIap with a Qt application of its own that asks for a
// firmware update on its GUI thread, as a development environment's window does:
//   fennickiap-qt-host LIBRARY IMAGE [CADDIS]
// A Qt timer due at once is the host's own event: served while the update runs,
// it asks for a second update and an adapter query there. With CADDIS, the
// window's handler reads the adapter's data area through Caddis at the first
// status, as a debugger's panel does. One fact per line:
//   timer served during|after the update
//   second UpdateFW <result>: <its GetErrorMsg>      (only when served during)
//   GetFennickType during the update <result>        (only when served during)
//   Fennick_ReadData at a status <result>            (with CADDIS)
//   UpdateFW <result>: <GetErrorMsg>
//   erase served <-1|0|1>: whether an event the host posted at the erasing status
//            (5) had run when the downloading status (7) came, the whole erase
//            between them (-1: no downloading status)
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
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: fennickiap-qt-host LIBRARY IMAGE [CADDIS]\n");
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
    int (*readData)(DWORD, DWORD, BYTE*, DWORD) = nullptr;
    HMODULE caddis = nullptr;
    if (argc == 4) {
        caddis = LoadLibrary(argv[3]);
        readData = caddis ? platform::GetProc<int (*)(DWORD, DWORD, BYTE*, DWORD)>(caddis, "Fennick_ReadData")
                          : nullptr;
        if (!readData)
            return 1;
    }
    showMsg(0);
    const std::string image = argv[2];
    bool updating = false;
    int statuses = 0;
    int elsewhere = 0;
    bool posted = false;
    int eraseServed = -1;
    HWND wnd = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM l) -> LRESULT {
        if (msg == fennick::boot::kWmIapStatus) {
            statuses += updating ? 1 : 0;
            elsewhere += QThread::currentThread() == app.thread() ? 0 : 1;
            if (l == 5)
                QTimer::singleShot(0, &app, [&] { posted = true; });
            if (l == 7)
                eraseServed = posted ? 1 : 0;
            if (readData && statuses == 1) {
                BYTE area[4] = {};
                std::printf("Fennick_ReadData at a status %d\n", readData(0, sizeof area, area, 0xFFFFFFFFu));
            }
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
    std::printf("erase served %d\n", eraseServed);
    std::printf("statuses %d, %d\n", statuses, elsewhere);
    std::fflush(stdout);
    DestroyWindow(wnd);
    if (caddis)
        FreeLibrary(caddis);
    FreeLibrary(iap);
    return 0;
}
