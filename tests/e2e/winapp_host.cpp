// An outside program that drives Tessaro through its host interface alone: it loads
// the library from the folder it lies in, hands it a record and its window, and
// calls the operations in the order a host would, without any console call. One
// fact per line:
//   REPLY <wParam> <lParam>   an operation's end as the window heard it
//   TEXT <text>               a text the window heard
//   OP<n> <result>            an operation's answer
//   TOTAL <bytes>             the image's size by the IC's description
//   KEPT <0|1>                a call that answered 0 left the host's buffer alone
//   RECORD <held> <released>  the library's buffers in the host's record before it is
//                             freed, and none left after, with the caller type kept
// Arguments: the programming file, and where to save the image op 5 handed over.
#include "WinAppHostBinding.h"
#include "tessaro/core/BodyInfoTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr BYTE kUntouched = 0xA5;

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s file.MTP image.bin\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const std::optional<e2e::WinAppHost> host = e2e::BindWinAppHost();
    if (!host)
        return 1;
    HMODULE tessaro = host->library;
    const e2e::WinAppFn winApp = host->winApp;
    _GLOBAL_INFO& info = *host->record;

    auto op = [&](DWORD number, const std::string& text) {
        const DWORD result = winApp(number, text.c_str());
        std::printf("OP%u %u\n", number, result);
        std::fflush(stdout);
        return result;
    };
    op(1, "0 0 0 0 " + file);
    op(2, "");
    op(3, "4 0"); // program, no kind left out

    // The whole image into a buffer that holds it, then into one a byte too small.
    std::vector<BYTE> rom(8 << 20, kUntouched);
    _GLOBAL_INFO record{};
    record.pbyROMData = rom.data();
    record.dwROMDataLen = static_cast<DWORD>(rom.size());
    if (op(5, e2e::HostAddress(&record) + " " + file) == 0 || record.pBody == nullptr)
        return 0;
    const _stBODYINFO& ic = *record.pBody;
    const std::size_t total = 2u * ic.nSizeOfCode + 2u * ic.nSizeOfOpt + ic.nSizeOfData + ic.nSizeOfVoice;
    std::printf("TOTAL %zu\n", total);
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(rom.data()),
               static_cast<std::streamsize>(std::min(total, rom.size())));

    std::vector<BYTE> small(total - 1, kUntouched);
    _GLOBAL_INFO tooSmall{};
    tooSmall.pbyROMData = small.data();
    tooSmall.dwROMDataLen = static_cast<DWORD>(small.size());
    op(5, e2e::HostAddress(&tooSmall) + " " + file);
    std::printf("KEPT %d\n", std::all_of(small.begin(), small.end(), [](BYTE b) { return b == kUntouched; }));

    const bool held = info.pbyDeviceDescription != nullptr && info.dwDeviceDescriptionLen != 0;
    FreeLibrary(tessaro);
    const bool released = info.pbyDeviceDescription == nullptr && info.dwDeviceDescriptionLen == 0 &&
                          info.pbyFileInfo == nullptr && info.pBody == nullptr &&
                          info.dwCallerType == CALLER_TYPE_WIN_APP;
    std::printf("RECORD %d %d\n", held ? 1 : 0, released ? 1 : 0);
    std::fflush(stdout);
    return 0;
}
