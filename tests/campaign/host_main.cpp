// The campaign's outside host: it loads Tessaro from the folder it lies in, hands it a
// record and its window, and runs one operation a line of its standard input:
//   1 <size> <kind> <mask> <save> <path>   op 1 with a buffer of <size> bytes (address and
//                                          size 0 when <size> is 0), saved to <save> after
//   5 <rom> <save> <path>                  op 5 with a record whose ROM buffer holds <rom>
//                                          bytes, saved to <save> after
//   <op> <text>                            any other operation, its text as given
// Buffers start as 0xA5 bytes. One fact a line:
//   TEXT <text> / REPLY <wParam> <lParam>  what the window heard (the binding's lines)
//   OP<n> <result>                         the operation's answer
//   KEPT <0|1>                             ops 1 and 5: the buffer is as it was before the call
//   DONE                                   the line has been served
#include "tests/e2e/WinAppHostBinding.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr BYTE kUntouched = 0xA5;

bool Untouched(const std::vector<BYTE>& buffer) {
    return std::all_of(buffer.begin(), buffer.end(), [](BYTE b) { return b == kUntouched; });
}

void Save(const std::string& path, const std::vector<BYTE>& buffer) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
}

std::string Rest(std::istringstream& in) {
    std::string rest;
    std::getline(in >> std::ws, rest, '\0');
    return rest;
}

} // namespace

int main() {
    const std::optional<e2e::WinAppHost> host = e2e::BindWinAppHost();
    if (!host)
        return 1;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        DWORD op = 0;
        in >> op;
        std::vector<BYTE> buffer;
        std::string save;
        _GLOBAL_INFO record{};
        std::string text;
        if (op == 1) {
            std::size_t size = 0;
            std::string kind, mask;
            in >> size >> kind >> mask >> save;
            buffer.assign(size, kUntouched);
            text = (size != 0 ? e2e::HostAddress(buffer.data()) : std::string("0")) + " " +
                   std::to_string(size) + " " + kind + " " + mask + " " + Rest(in);
        } else if (op == 5) {
            std::size_t size = 0;
            in >> size >> save;
            buffer.assign(size, kUntouched);
            record.pbyROMData = buffer.data();
            record.dwROMDataLen = static_cast<DWORD>(buffer.size());
            text = e2e::HostAddress(&record) + " " + Rest(in);
        } else {
            text = Rest(in);
        }
        std::printf("OP%u %u\n", op, host->winApp(op, text.c_str()));
        if (!save.empty()) {
            std::printf("KEPT %d\n", Untouched(buffer) ? 1 : 0);
            Save(save, buffer);
        }
        std::printf("DONE\n");
        std::fflush(stdout);
    }
    FreeLibrary(host->library);
    return 0;
}
