// The other process of the cross-process message tests. It publishes a window of
// class "QuillonTest", says "ready" on standard output and serves its messages
// until told to quit. WM_COPYDATA codes:
//   515  checks the 9 bytes "QuillonTX", sends 765 with a text back to the window
//        of class "QuillonTestB" and answers 5150 + that window's answer;
//        with the argument "die", sends 766 there instead and then never answers
//   600  answers the byte sum of the data (600 for no data, -1 if lpData is set anyway)
//   602  marks 6020 as its answer should it serve anything before it ends, sends 765
//        "serve me" to the window of class "QuillonTestB" and answers -1 itself
//   601  answers the last show command it was asked for (-1: none)
//   999  quits
// The registered message "QUILLON_PEER_PING" answers wParam + lParam + 1.
#include "platform/winmsg.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

bool g_quit = false;
bool g_die = false;
UINT g_ping = 0;
LRESULT g_lastShow = -1;

LRESULT SendText(HWND to, ULONG_PTR code, std::string text) {
    COPYDATASTRUCT cds{code, static_cast<DWORD>(text.size() + 1), text.data()};
    return SendMessage(to, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

LRESULT Handle(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == g_ping) {
        return static_cast<LRESULT>(wParam) + lParam + 1;
    }
    if (msg == WM_SHOWWINDOW) {
        g_lastShow = static_cast<LRESULT>(wParam);
        return 0;
    }
    if (msg != WM_COPYDATA) {
        return 0;
    }
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    switch (cds->dwData) {
    case 515: {
        if (cds->cbData != 9 || std::memcmp(cds->lpData, "QuillonTX", 9) != 0) {
            return -1;
        }
        HWND back = FindWindow("QuillonTestB", nullptr);
        if (back == nullptr) {
            return -2;
        }
        if (g_die) {
            SendText(back, 766, "kill me");
            for (;;) {
                ::pause();
            }
        }
        return 5150 + SendText(back, 765, "hello from A");
    }
    case 600: {
        if (cds->cbData == 0) {
            return cds->lpData == nullptr ? 600 : -1;
        }
        LRESULT sum = 0;
        const auto* bytes = static_cast<const unsigned char*>(cds->lpData);
        for (DWORD i = 0; i < cds->cbData; ++i) {
            sum += bytes[i];
        }
        return sum;
    }
    case 601:
        return g_lastShow;
    case 602: {
        if (!platform::AnswerBeforeServing(6020)) {
            return -2;
        }
        if (HWND back = FindWindow("QuillonTestB", nullptr)) {
            SendText(back, 765, "serve me");
        }
        return -1;
    }
    case 999:
        g_quit = true;
        return 1;
    default:
        return 0;
    }
}

} // namespace

int main(int argc, char** argv) {
    const pid_t parent = ::getppid();
    if (::getppid() != parent) {
        return 1;
    }
    g_ping = RegisterWindowMessage("QUILLON_PEER_PING");
    g_die = argc > 1 && std::string_view(argv[1]) == "die";
    HWND hwnd = CreateWindowHandle(Handle, "QuillonTest", "Quillon Test Window");
    if (hwnd == nullptr) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (!g_quit) {
        WaitAndPumpMessages(1000);
    }
    DestroyWindow(hwnd);
    return 0;
}
