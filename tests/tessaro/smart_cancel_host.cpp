// An outside host that lets its user cancel the smart-programming dialog: it
// loads Tessaro from the folder it lies in (no Qt and no message-box handler of
// its own, so every box and chooser is the library's, on the display), saves an
// operation file of Program and Verify, shows the dialog on it and, once the user
// has left it, saves the instance's set again. One fact per line:
//   <step> <result>
// Arguments: the operation file to write and show, the file to save afterwards.
#include "platform/module.h"

#include <cstdio>

namespace {

using CreateFn = int (*)(const char*);
using ShowFn = int (*)(const char*);
using OutputFn = int (*)(int, BYTE**, int*);
using SaveFn = int (*)(const char*);
using DestroyFn = void (*)();

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s shown.spc after.spc\n", argv[0]);
        return 2;
    }
    HMODULE tessaro = LoadLibrary("Tessaro.DLL");
    if (tessaro == nullptr)
        return 1;
    const auto create = platform::GetProc<CreateFn>(tessaro, "CreateSmartBurn");
    const auto show = platform::GetProc<ShowFn>(tessaro, "ShowSmartBurn");
    const auto output = platform::GetProc<OutputFn>(tessaro, "OutputSmartBurnData");
    const auto save = platform::GetProc<SaveFn>(tessaro, "SaveConfig");
    const auto destroy = platform::GetProc<DestroyFn>(tessaro, "DestroySmartBurn");
    if (!create || !show || !output || !save || !destroy)
        return 1;
    std::printf("CREATE %d\n", create("QZ20M8"));
    BYTE* block = nullptr;
    int length = 0;
    std::printf("OUTPUT %d\n", output(0x0C, &block, &length));
    std::printf("SAVE %d\n", save(argv[1]));
    std::fflush(stdout);
    std::printf("SHOW %d\n", show(argv[1]));
    std::printf("SAVE-AFTER %d\n", save(argv[2]));
    std::fflush(stdout);
    destroy();
    FreeLibrary(tessaro);
    return 0;
}
