// Outside hosts of Tessaro, loaded from the folder this program lies in, one fact
// per line:
//   thread_host plain-smart     a host that loads the library with a plain dlopen and
//                               calls CreateSmartBurn at once
//   thread_host plain-winapp FILE  the same with the outside-program interface
//                               (InitModule, then WinAppInterface opening FILE)
//   thread_host plain-winapp-threads FILE  the same from eight threads at once
//   thread_host plain-winapp-chain  the same asked from a worker thread, with the
//                               message window on the main thread, whose handler
//                               asks for the next operation when the answer of the
//                               first comes, as a host chaining its steps does
//   thread_host qt-smart SPC    a host with a Qt application of its own that shows
//                               the smart-programming dialog from a worker thread, and
//                               presses its OK button as a user would
//   thread_host qt-entry        the same host running the main window (ModuleEntry)
//                               from a worker thread
//   thread_host bare-entry      a host without Qt running ModuleEntry from a worker
//                               thread
// The Qt hosts end at once on a Qt warning about threads (QUILLON_FATAL_QT_WARNINGS=1).
#include "common/GlobalInfo.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "qtplatform/FatalQtWarnings.h"
#include "qtplatform/QtPlatformPump.h"
#include "writer/protocol/AutoCommand.h"

#include <QApplication>
#include <QMetaObject>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using CreateFn = int (*)(const char*);
using OutputFn = int (*)(int, BYTE**, int*);
using ShowFn = int (*)(const char*);
using DestroyFn = void (*)();
using SaveFn = int (*)(const char*);
using InitFn = DWORD (*)(_GLOBAL_INFO*);
using EntryFn = DWORD (*)();
using WinAppFn = DWORD (*)(DWORD, const char*);

std::string OwnFolder(const char* argv0) {
    const std::string self = argv0;
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

constexpr int kWinAppThreads = 8;

// A host that loads the library with nothing but dlopen and calls `first` at once.
int Plain(const std::string& folder, const std::string& first, const char* file) {
    void* tessaro = ::dlopen((folder + "/libtessaro.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (tessaro == nullptr) {
        std::printf("dlopen %s\n", ::dlerror());
        return 1;
    }
    const auto create = reinterpret_cast<CreateFn>(::dlsym(tessaro, "CreateSmartBurn"));
    const auto output = reinterpret_cast<OutputFn>(::dlsym(tessaro, "OutputSmartBurnData"));
    const auto destroy = reinterpret_cast<DestroyFn>(::dlsym(tessaro, "DestroySmartBurn"));
    const auto init = reinterpret_cast<InitFn>(::dlsym(tessaro, "InitModule"));
    const auto winApp = reinterpret_cast<WinAppFn>(::dlsym(tessaro, "WinAppInterface"));
    if (!create || !output || !destroy || !init || !winApp)
        return 1;
    if (first == "smart") {
        std::printf("CreateSmartBurn %d\n", create("QZ20M8"));
        BYTE* block = nullptr;
        int length = 0;
        const int made = output(0x0C, &block, &length);
        std::printf("OutputSmartBurnData %d op=%d\n", made,
                    made && block != nullptr && static_cast<std::size_t>(length) > writer::autocmd::kOperation
                        ? block[writer::autocmd::kOperation]
                        : -1);
        destroy();
    } else if (first == "winapp") {
        static _GLOBAL_INFO info;
        init(&info);
        // Get data from file: no buffer given, the file only opened.
        std::printf("WinAppInterface %u\n", winApp(1, (std::string("0 0 2 0 ") + file).c_str()));
    } else if (first == "winapp-chain") {
        const auto setMsgWnd = reinterpret_cast<DWORD (*)(HWND)>(::dlsym(tessaro, "SetMsgWnd"));
        if (!setMsgWnd)
            return 1;
        static _GLOBAL_INFO info;
        init(&info);
        // Operations no handler serves: each is answered at once, "failed".
        constexpr DWORD kFirst = 99, kNext = 98;
        std::vector<LPARAM> answers;
        DWORD chained = 1;
        HWND window = CreateWindowHandle([&](HWND, UINT msg, WPARAM code, LPARAM op) -> LRESULT {
            if (msg != WM_FUN_MESSAGE || code != FUN_MSG_WINAPP_FAILED)
                return 0;
            answers.push_back(op);
            if (op == kFirst)
                chained = winApp(kNext, "");
            return 0;
        });
        setMsgWnd(window);
        std::atomic<bool> done{false};
        DWORD result = 1;
        std::thread worker([&] {
            result = winApp(kFirst, "");
            done = true;
        });
        while (!done)
            WaitAndPumpMessages(10);
        worker.join();
        std::printf("WinAppInterface %u, chained %u, answers", result, chained);
        for (LPARAM op : answers)
            std::printf(" %ld", static_cast<long>(op));
        std::printf("\n");
        setMsgWnd(nullptr);
        DestroyWindow(window);
    } else {
        static _GLOBAL_INFO info;
        init(&info);
        // The same from eight threads at once, the first calls of the process.
        std::atomic<int> opened{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kWinAppThreads; ++i)
            threads.emplace_back([&] { opened += winApp(1, (std::string("0 0 2 0 ") + file).c_str()) == 1; });
        for (std::thread& thread : threads)
            thread.join();
        std::printf("WinAppInterface %d of %d\n", opened.load(), kWinAppThreads);
    }
    std::fflush(stdout);
    ::dlclose(tessaro);
    return 0;
}

// Runs `work` on a worker thread while this (the GUI) thread runs Qt's loop.
void OnWorker(QApplication& app, const std::function<void()>& work) {
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();
}

int QtHost(int argc, char** argv, bool smart) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QUILLON_FATAL_QT_WARNINGS", "1", 1);
    qtplatform::InstallFatalQtWarnings();
    QApplication app(argc, argv);
    // This host serves the platform's window messages from its own event loop.
    const qtplatform::QtPlatformPump pump;
    platform::SetMessageBoxHandler([](HWND, const std::string& text, const std::string& caption, UINT) {
        std::printf("BOX %s|%s\n", caption.c_str(), text.c_str());
        return IDOK;
    });
    HMODULE tessaro = LoadLibrary("Tessaro.DLL");
    if (tessaro == nullptr)
        return 1;
    if (smart) {
        const auto create = platform::GetProc<CreateFn>(tessaro, "CreateSmartBurn");
        const auto show = platform::GetProc<ShowFn>(tessaro, "ShowSmartBurn");
        const auto save = platform::GetProc<SaveFn>(tessaro, "SaveConfig");
        if (!create || !show || !save)
            return 1;
        bool found = false;
        std::thread presser([&] {
            for (int tries = 0; tries < 3000 && !found; ++tries) {
                if (HWND dialog = FindWindow(nullptr, "Smart Programming Setting"))
                    found = PostMessage(dialog, WM_COMMAND, IDOK, 0) != FALSE;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        OnWorker(app, [&] {
            std::printf("CreateSmartBurn %d\n", create("QZ20M8"));
            std::printf("SaveConfig %d\n", save(argv[2]));
            std::printf("ShowSmartBurn %d\n", show(argv[2]));
        });
        presser.join();
        std::printf("FOUND %d\n", found ? 1 : 0);
    } else {
        const auto init = platform::GetProc<InitFn>(tessaro, "InitModule");
        const auto entry = platform::GetProc<EntryFn>(tessaro, "ModuleEntry");
        if (!init || !entry)
            return 1;
        static _GLOBAL_INFO info;
        OnWorker(app, [&] {
            init(&info);
            std::printf("ModuleEntry %u\n", entry());
        });
    }
    std::fflush(stdout);
    return 0;
}

int BareEntry(const std::string& folder) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        ::unsetenv(name);
    void* tessaro = ::dlopen((folder + "/libtessaro.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (tessaro == nullptr)
        return 1;
    const auto init = reinterpret_cast<InitFn>(::dlsym(tessaro, "InitModule"));
    const auto entry = reinterpret_cast<EntryFn>(::dlsym(tessaro, "ModuleEntry"));
    if (!init || !entry)
        return 1;
    static _GLOBAL_INFO info;
    std::thread worker([&] {
        init(&info);
        std::printf("ModuleEntry %u\n", entry());
    });
    worker.join();
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string folder = OwnFolder(argv[0]);
    if (mode == "plain-smart")
        return Plain(folder, "smart", "");
    if (mode == "plain-winapp" && argc > 2)
        return Plain(folder, "winapp", argv[2]);
    if (mode == "plain-winapp-chain")
        return Plain(folder, "winapp-chain", nullptr);
    if (mode == "plain-winapp-threads" && argc > 2)
        return Plain(folder, "winapp-threads", argv[2]);
    if (mode == "qt-smart" && argc > 2)
        return QtHost(argc, argv, true);
    if (mode == "qt-entry")
        return QtHost(argc, argv, false);
    if (mode == "bare-entry")
        return BareEntry(folder);
    std::fprintf(
        stderr,
        "usage: thread_host plain-smart | plain-winapp FILE | qt-smart SPC | qt-entry | bare-entry\n");
    return 2;
}
