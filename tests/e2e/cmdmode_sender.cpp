// Sends command-mode commands to the main window of the class given as the first
// argument, as the console does, one after another, and prints each result on a line
// of its own. One command: its code and, when it has one, its text; several: a code
// and a text each. A test kills it in the middle of a call.
#include "platform/winmsg.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

LRESULT Send(HWND main, const char* code, const char* text) {
    std::string copy = text != nullptr ? text : "";
    COPYDATASTRUCT cds{std::strtoul(code, nullptr, 0),
                       text != nullptr ? static_cast<DWORD>(copy.size() + 1) : 0,
                       text != nullptr ? copy.data() : nullptr};
    return SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (argc > 4 && argc % 2 != 0)) {
        return 2;
    }
    HWND main = FindWindow(argv[1], nullptr);
    if (main == nullptr) {
        return 3;
    }
    std::printf("sent\n");
    std::fflush(stdout);
    for (int i = 2; i < argc; i += 2) {
        const LRESULT result = Send(main, argv[i], i + 1 < argc ? argv[i + 1] : nullptr);
        std::printf("%lu\n", static_cast<unsigned long>(result));
        std::fflush(stdout);
    }
    return 0;
}
