// Sends one command-mode command to the main window of the class given as the
// first argument, as the console does (code, then the optional text), and prints
// the result. A test kills it in the middle of the call.
#include "platform/winmsg.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    HWND main = FindWindow(argv[1], nullptr);
    if (main == nullptr) {
        return 3;
    }
    std::string text = argc > 3 ? argv[3] : "";
    COPYDATASTRUCT cds{std::strtoul(argv[2], nullptr, 0), argc > 3 ? static_cast<DWORD>(text.size() + 1) : 0,
                       argc > 3 ? text.data() : nullptr};
    std::printf("sent\n");
    std::fflush(stdout);
    const LRESULT result = SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    std::printf("%lu\n", static_cast<unsigned long>(result));
    return 0;
}
