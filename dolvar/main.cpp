// dolvar: the console command line. Loads Tessaro into this process and has it
// run one writer command per call, without any window; started with "-CON" it
// reads one command a line until "Q" or the end of the input. Texts go to
// standard output, progress to standard error. Exit status: 0 the command
// succeeded, 1 it failed (or Tessaro could not be loaded, or no writer answered),
// 2 a usage error. No message-box handler is installed, so a box that Tessaro
// raises goes to standard error and takes its default answer: a run never waits.
#include "dolvar/Dispatcher.h"

#include "common/GlobalInfo.h"
#include "platform/module.h"
#include "platform/stop_signal.h"
#include "writer/brisalt/core/ImageMark.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kTessaroName = "Tessaro.DLL";

using InitModuleFn = DWORD (*)(_GLOBAL_INFO*);
using CommandFn = DWORD (*)(DWORD, const char*, const char*);
using ConnectFn = int (*)();

bool IsConsoleSwitch(const char* arg) {
    return std::strlen(arg) >= 4 && strncasecmp(arg, "-CON", 4) == 0;
}

} // namespace

int main(int argc, char** argv) {
    // A stop asked for while the start is made waits for it: the start is then whole,
    // never a file half made under another name. Until it stands the process does not
    // catch stop signals, so one that catches them has its start.
    sigset_t stops;
    sigset_t before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    // A download counts from this process's first moment: its start stands before the
    // libraries load (the longest part of a start), and gives way to the operation
    // layer's own once that one stands. A run that ends before then leaves it behind,
    // a download asked for and never done.
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool console = args.size() == 1 && IsConsoleSwitch(argv[1]);
    std::optional<brisalt::ImageMark> start;
    if (!console && dolvar::AsksForDownload(args)) {
        start.emplace(brisalt::ImageMark::MachineFolder());
        if (const std::string cause = start->BeginStart(); !cause.empty())
            std::fprintf(stderr, "dolvar: %s\n", cause.c_str());
    }
    // A run stopped by SIGTERM (a time limit) or Ctrl+C first lets the writer end what
    // it does: killed inside a transfer, it would wait for the rest of it for ever.
    // A stop that came while the start was made is taken now, as any later one.
    platform::CatchStopSignals();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    HMODULE tessaro = LoadLibrary(kTessaroName);
    if (tessaro == nullptr) {
        // A console failure says why: Tessaro refusing to load gives its own reason (no
        // MCU driver it can take beside it: nothing to program); one that cannot be
        // loaded at all is named with the loader's words.
        if (!platform::LastLoadRefused()) {
            std::printf("%s: %s\n", kTessaroName, platform::GetLastLoadError().c_str());
        } else if (const std::string why = platform::LastLoadRefusal(); !why.empty()) {
            std::printf("%s\n", why.c_str());
        } else {
            std::printf("%s refused to load.\n", kTessaroName);
        }
        return dolvar::kExitFailed;
    }
    const auto initModule = platform::GetProc<InitModuleFn>(tessaro, "InitModule");
    const auto command = platform::GetProc<CommandFn>(tessaro, "DosCmdLineInterfaceEx");
    const auto connect = platform::GetProc<ConnectFn>(tessaro, "DosCmdConnectWriter");
    // All three or nothing: a missing connect export must not be called.
    if (initModule == nullptr || command == nullptr || connect == nullptr) {
        std::printf(
            "%s lacks the console's exports (InitModule, DosCmdLineInterfaceEx, DosCmdConnectWriter).\n",
            kTessaroName);
        return dolvar::kExitFailed;
    }
    // The record stays ours, untouched, for the whole run: Tessaro's window-less
    // object holds its buffers until the process ends, so it lives as long.
    static _GLOBAL_INFO info{};
    initModule(&info);

    const dolvar::TessaroCalls calls{
        [command, &start](DWORD code, const char* parameters, const char* extra) {
            const DWORD result = command(code, parameters, extra);
            // The start gives way only to the operation layer's own, which keeps its
            // moment: a library that could not take the download over leaves this one
            // standing for every writer.
            if (code == consolecmd::CONSOLE_DOWNLOAD_ASKED && start && result != 0)
                if (const std::string cause = start->EndStart(); !cause.empty())
                    std::fprintf(stderr, "dolvar: %s\n", cause.c_str());
            return result;
        },
        [connect] { return connect(); },
    };
    int status = 0;
    if (console) {
        status = dolvar::RunConsole(calls, stdin, stdout);
    } else {
        status = dolvar::RunOneShot(args, calls, stdout);
    }
    std::fflush(stdout);
    if (platform::StopSignal() != 0) {
        std::fprintf(stderr, "dolvar: stopped by signal %d; the writer was left idle\n",
                     platform::StopSignal());
        platform::EndByStopSignal();
    }
    // Tessaro stays loaded to the end: its window-less main object lives as long as the process.
    return status;
}
