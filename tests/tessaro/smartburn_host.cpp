// An outside host of smart programming: loads Tessaro from the folder this program
// lies in, drives the smart-programming exports as a development environment does,
// and prints what happened, one fact per line:
//   BOX <caption>|<text>     a message box that was shown
//   EXPORT <name> <0|1>      whether the export was found
//   <step> <result> ...      results of the calls
// The first argument is the operation file to save, the second a broken one.
#include "common/ByteOrder.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "writer/protocol/AutoCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct PartialFun {
    int bEnable;
    DWORD dwStartAddr;
    DWORD dwEndAddr;
};

using SelectLangFn = void (*)(int);
using CreateFn = int (*)(const char*);
using InitalizeFn = void (*)(const PartialFun*);
using ShowFn = int (*)(const char*);
using OutputFn = int (*)(int, BYTE**, int*);
using ParseFn = int (*)(BYTE*, const BYTE*);
using SaveFn = int (*)(const char*);
using DestroyFn = void (*)();

// The dialog that ShowSmartBurn opens is cancelled as soon as it shows (at most ten
// seconds of waiting), as a user would.
std::thread CancelWhenShown() {
    return std::thread([] {
        for (int tries = 0; tries < 1000; ++tries) {
            if (HWND dialog = FindWindow(nullptr, "Smart Programming Setting")) {
                PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s saved.spc broken.spc\n", argv[0]);
        return 2;
    }
    // Without a display the dialog is drawn offscreen.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::SetMessageBoxHandler([](HWND, const std::string& text, const std::string& caption, UINT) {
        std::printf("BOX %s|%s\n", caption.c_str(), text.c_str());
        return IDOK;
    });
    HMODULE tessaro = LoadLibrary("Tessaro.DLL");
    std::printf("LOAD %d\n", tessaro != nullptr ? 1 : 0);
    if (tessaro == nullptr)
        return 1;
    for (const char* name : {"SelectLang", "CreateSmartBurn", "InitalizeData", "ShowSmartBurn",
                             "OutputSmartBurnData", "ParseSmartBurnData", "SaveConfig", "DestroySmartBurn"})
        std::printf("EXPORT %s %d\n", name, ::GetProcAddress(tessaro, name) != nullptr ? 1 : 0);
    const auto selectLang = platform::GetProc<SelectLangFn>(tessaro, "SelectLang");
    const auto create = platform::GetProc<CreateFn>(tessaro, "CreateSmartBurn");
    const auto initalize = platform::GetProc<InitalizeFn>(tessaro, "InitalizeData");
    const auto show = platform::GetProc<ShowFn>(tessaro, "ShowSmartBurn");
    const auto output = platform::GetProc<OutputFn>(tessaro, "OutputSmartBurnData");
    const auto parse = platform::GetProc<ParseFn>(tessaro, "ParseSmartBurnData");
    const auto save = platform::GetProc<SaveFn>(tessaro, "SaveConfig");
    const auto destroy = platform::GetProc<DestroyFn>(tessaro, "DestroySmartBurn");
    if (!selectLang || !create || !initalize || !show || !output || !parse || !save || !destroy)
        return 1;

    const std::vector<BYTE> some(200, 0);
    auto withoutInstance = [&](const char* when) {
        BYTE* block = nullptr;
        int length = 0;
        BYTE flags = 0;
        const PartialFun partial{1, 0, 0xFF};
        initalize(&partial);
        destroy();
        std::printf("%s output=%d parse=%d save=%d show=%d\n", when, output(0x0C, &block, &length),
                    parse(&flags, some.data()), save(argv[1]), show(argv[1]));
    };
    withoutInstance("BEFORE");

    selectLang(1252);
    std::printf("CREATE-UNKNOWN %d\n", create("NOSUCHIC"));
    std::printf("CREATE %d\n", create("QZ20M8"));
    std::printf("CREATE-AGAIN %d\n", create("QZ20M8"));

    BYTE* block = nullptr;
    int length = 0;
    const int made = output(0x0C, &block, &length);
    std::printf("OUTPUT %d op=%d\n", made,
                made && block != nullptr ? block[writer::autocmd::kOperation] : -1);
    std::vector<BYTE> copy(block, block + (made ? length : 0));
    BYTE flags = 0;
    const int parsed = parse(&flags, copy.data());
    std::printf("PARSE %d flags=%d\n", parsed, flags);
    std::printf("SAVE %d\n", save(argv[1]));
    // The code record's range made to end one word past the program ROM.
    if (copy.size() > writer::autocmd::kHeaderSize + writer::autocmd::kRecordSize) {
        copy[writer::autocmd::kHeaderSize + writer::autocmd::kRecSize] += 2;
        writer::SealAutoCommand(copy);
    }
    std::printf("PARSE-PAST-END %d\n", parse(&flags, copy.data()));
    std::thread canceller = CancelWhenShown();
    const int broken = show(argv[2]);
    canceller.join();
    std::printf("SHOW-BROKEN %d\n", broken);

    std::printf("CREATE-MEMORY %d\n", create("QZ24E2"));
    const int blank = output(0x02, &block, &length);
    std::printf("OUTPUT-MEMORY-BLANK %d op=%d\n", blank,
                blank && block != nullptr ? block[writer::autocmd::kOperation] : -1);
    destroy();
    withoutInstance("AFTER");
    std::fflush(stdout);
    FreeLibrary(tessaro);
    return 0;
}
