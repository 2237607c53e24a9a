// Stands in for the command-mode console in another process: publishes a window
// titled "<name> - Wendle" (the name is the first argument), says "READY", and
// prints every text it receives until it is told to close (code 767):
//   COPY <code> <cbData> <text>
#include "platform/winmsg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <csignal>

namespace {

bool g_closed = false;

LRESULT Handle(HWND, UINT msg, WPARAM, LPARAM lParam) {
    if (msg != WM_COPYDATA) {
        return 0;
    }
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cds->dwData == 767) {
        g_closed = true;
        std::printf("CLOSE %u\n", cds->cbData);
    } else {
        // The text must end in its zero, which cbData counts.
        const auto* text = static_cast<const char*>(cds->lpData);
        const bool terminated = text != nullptr && cds->cbData > 0 && text[cds->cbData - 1] == '\0' &&
                                std::strlen(text) + 1 == cds->cbData;
        std::printf("COPY %lu %u %s\n", static_cast<unsigned long>(cds->dwData), cds->cbData,
                    terminated ? text : "<unterminated>");
    }
    std::fflush(stdout);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    HWND console = CreateWindowHandle(Handle, "", std::string(argv[1]) + " - Wendle");
    std::printf("READY\n");
    std::fflush(stdout);
    for (int i = 0; i < 1000 && !g_closed; ++i) {
        WaitAndPumpMessages(10);
    }
    DestroyWindow(console);
    return g_closed ? 0 : 1;
}
