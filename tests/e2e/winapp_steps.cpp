// An outside program that drives Tessaro through its host interface, one operation per
// line of its standard input ("<op> <text>"), so that a test can act on the writer
// between two operations. It loads the library from the folder it lies in, hands it a
// record and its window, and prints one fact per line:
//   TEXT <text>              a text the window heard
//   REPLY <wParam> <lParam>  an operation's end as the window heard it
//   OP<n> <result>           an operation's answer
//   RC <length>              op 5: the RC-area length the library left in the host's record
//   LENGTHS <rom> <ddf> <info> <rc>  op 5: every length field the library left there
//                            (capacities given: ROM 8 MiB, or n with a text that
//                            begins "rom=n ", device description 4096, file
//                            information 256, RC area 64)
//   DONE                     the line has been served
#include "WinAppHostBinding.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {} // namespace

int main() {
    const std::optional<e2e::WinAppHost> host = e2e::BindWinAppHost();
    if (!host)
        return 1;
    HMODULE tessaro = host->library;
    const e2e::WinAppFn winApp = host->winApp;

    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t blank = line.find(' ');
        const DWORD op = static_cast<DWORD>(std::strtoul(line.substr(0, blank).c_str(), nullptr, 10));
        std::string text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        // Op 5 gets a record of this program's with buffers of the given capacities.
        std::size_t romSize = 8 << 20;
        if (op == 5 && text.starts_with("rom=")) {
            const std::size_t end = text.find(' ');
            romSize = std::strtoul(text.c_str() + 4, nullptr, 10);
            text = end == std::string::npos ? std::string() : text.substr(end + 1);
        }
        std::vector<BYTE> rom(romSize), ddf(4096), info(256), rc(64);
        _GLOBAL_INFO record{};
        if (op == 5) {
            record.pbyROMData = rom.data();
            record.dwROMDataLen = static_cast<DWORD>(rom.size());
            record.pbyDeviceDescription = ddf.data();
            record.dwDeviceDescriptionLen = static_cast<DWORD>(ddf.size());
            record.pbyFileInfo = info.data();
            record.dwFileInfoLen = static_cast<DWORD>(info.size());
            record.pbyRCDataArea = rc.data();
            record.dwRCDataAreaLen = static_cast<DWORD>(rc.size());
            text = e2e::HostAddress(&record) + " " + text;
        }
        std::printf("OP%u %u\n", op, winApp(op, text.c_str()));
        if (op == 5) {
            std::printf("RC %u\n", record.dwRCDataAreaLen);
            std::printf("LENGTHS %u %u %u %u\n", record.dwROMDataLen, record.dwDeviceDescriptionLen,
                        record.dwFileInfoLen, record.dwRCDataAreaLen);
        }
        std::printf("DONE\n");
        std::fflush(stdout);
    }
    FreeLibrary(tessaro);
    return 0;
}
