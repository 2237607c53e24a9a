// An outside program that drives Tessaro through its host interface and then asks for
// console commands in the same process: the console's texts must reach standard
// output, not the host's window. One fact per line, besides what the library prints:
//   OP1 <result>               the host's opening of the file
//   CALLER <type>              the record's caller type after the step before it
//   CONSOLE <code> <result>    a console code's answer
//   TEXT <text>                a text the host's window heard (WinAppHostBinding.h)
// Argument: the programming file the host opens.
#include "WinAppHostBinding.h"

#include <cstdio>
#include <string>
#include <tuple>

namespace {

using ConsoleFn = DWORD (*)(DWORD, const char*, const char*);

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s file.MTP\n", argv[0]);
        return 2;
    }
    const std::optional<e2e::WinAppHost> host = e2e::BindWinAppHost();
    if (!host)
        return 1;
    const auto console = platform::GetProc<ConsoleFn>(host->library, "DosCmdLineInterfaceEx");
    if (console == nullptr) {
        std::printf("BIND 0\n");
        return 1;
    }
    const _GLOBAL_INFO& info = *host->record;
    const auto caller = [&] {
        std::printf("CALLER %u\n", static_cast<unsigned>(info.dwCallerType));
        std::fflush(stdout);
    };
    std::printf("OP1 %u\n", host->winApp(1, ("0 0 0 0 " + std::string(argv[1])).c_str()));
    caller();
    for (const auto& [code, parameters, extra] :
         {std::tuple{15u, " /MQZ20M8", ""}, std::tuple{0u, "", "QZ20M8"},
          std::tuple{15u, " /MNOSUCHIC", ""}}) {
        std::fflush(stdout);
        const DWORD result = console(code, parameters, extra);
        std::fflush(stdout);
        std::printf("CONSOLE %u %u\n", code, result);
        caller();
    }
    return 0;
}
