// A fake main window in its own process, for the console's cross-process tests.
// It publishes a window of class argv[1] (the SW_NAME value), says "ready" on
// standard output and answers the command-mode WM_COPYDATA as the real one
// would, sending its texts back to the console window titled argv[1] + " - Wendle":
//   Open      512  no data: 2 (and checks lpData is null); else prints "Opened <file>", 1
//   Download  513  prints "Download done" with a prompt (766), 1
//   Save As   516  the cbData it got
//   ModifyROM 527  remembers the value after ':' ; 1
//   ReadROM   529  the remembered value, or CMDMODE_FAIL before any ModifyROM
//   Program   520  prints "Programming", 1
//   Exit      517  dies in the middle of the command (as if killed)
//   SetCheckID 533 tells the console to close (767), 1
//   FileCompare 534 prints kCompareLines lines "<n> differs" (n from 0) and
//                   "Different Count: <kCompareLines>", 0, as a comparison of a
//                   ROM image with an empty file does
// Every command is also written, one line each ("<code> <cbData> <data>"), to
// standard error for the test's diagnostics.
#include "platform/winmsg.h"
#include "sollum/core/CmdModeCodes.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

constexpr int kCompareLines = 8592;

std::string g_console;
std::uint32_t g_rom = CMDMODE_FAIL;

LRESULT SendText(ULONG_PTR code, std::string text, HWND console = nullptr) {
    if (console == nullptr) {
        console = FindWindow(nullptr, g_console.c_str());
    }
    COPYDATASTRUCT cds{code, static_cast<DWORD>(text.size() + 1), text.data()};
    return SendMessage(console, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

LRESULT Handle(HWND, UINT msg, WPARAM, LPARAM lParam) {
    using namespace sollum;
    if (msg != WM_COPYDATA) {
        return 0;
    }
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const std::string arg = cds->lpData == nullptr
                                ? std::string{}
                                : std::string(static_cast<const char*>(cds->lpData),
                                              ::strnlen(static_cast<const char*>(cds->lpData), cds->cbData));
    std::fprintf(stderr, "%lu %u %s\n", static_cast<unsigned long>(cds->dwData), cds->cbData, arg.c_str());
    switch (cds->dwData) {
    case CMDMODE_OPEN:
        if (cds->cbData == 0) {
            return cds->lpData == nullptr ? 2 : 0;
        }
        SendText(CMDMODE_PRINT, "Opened " + arg);
        return 1;
    case CMDMODE_DOWNLOAD:
        SendText(CMDMODE_PRINT_PROMPT, "Download done");
        return 1;
    case CMDMODE_SAVE_AS:
        return cds->cbData;
    case CMDMODE_MODIFY_ROM:
        g_rom = static_cast<std::uint32_t>(std::stoul(arg.substr(arg.find(':') + 1)));
        return 1;
    case CMDMODE_READ_ROM:
        return g_rom;
    case CMDMODE_PROGRAM:
        SendText(CMDMODE_PRINT, "Programming");
        return 1;
    case CMDMODE_EXIT:
        ::_exit(0);
    case CMDMODE_SET_CHECK_ID:
        SendText(CMDMODE_CLOSE, "");
        return 1;
    case CMDMODE_FILE_COMPARE: {
        HWND console = FindWindow(nullptr, g_console.c_str());
        for (int n = 0; n < kCompareLines; ++n) {
            SendText(CMDMODE_PRINT, std::to_string(n) + " differs", console);
        }
        SendText(CMDMODE_PRINT, "Different Count: " + std::to_string(kCompareLines), console);
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

int main(int argc, char** argv) {
    const pid_t parent = ::getppid();
    if (argc < 2 || ::getppid() != parent) {
        return 1;
    }
    g_console = std::string(argv[1]) + std::string(sollum::kConsoleTitleSuffix);
    HWND hwnd = CreateWindowHandle(Handle, argv[1], "Fake main window");
    if (hwnd == nullptr) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        WaitAndPumpMessages(1000);
    }
}
