// An outside host that shows the smart-programming dialog: it loads Tessaro from
// the folder it lies in (it has no Qt of its own), saves an operation file of
// Program and Verify, changes the instance's set, shows the dialog on the file and
// presses the dialog's OK button from a helper thread, as a user would. One fact
// per line:
//   BOX <caption>|<text>   a message box that was shown
//   <step> <result> ...    results of the calls
// The argument is the operation file to write and show; with a second argument
// "no-display" the host has no display at all, and nobody presses anything.
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "writer/protocol/AutoCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using SelectLangFn = void (*)(int);
using CreateFn = int (*)(const char*);
using ShowFn = int (*)(const char*);
using OutputFn = int (*)(int, BYTE**, int*);
using SaveFn = int (*)(const char*);
using DestroyFn = void (*)();

constexpr char kTitle[] = "Smart Programming Setting";

// Waits (at most ten seconds) for the dialog and sends it the command of a control.
std::thread PressWhenShown(int control, bool& found) {
    return std::thread([control, &found] {
        for (int tries = 0; tries < 1000; ++tries) {
            if (HWND dialog = FindWindow(nullptr, kTitle)) {
                found = PostMessage(dialog, WM_COMMAND, static_cast<WPARAM>(control), 0) != FALSE;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

std::vector<BYTE> Block(OutputFn output, int flags) {
    BYTE* block = nullptr;
    int length = 0;
    if (output(flags, &block, &length) != 1 || block == nullptr || length <= 0)
        return {};
    return std::vector<BYTE>(block, block + length);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s job.spc\n", argv[0]);
        return 2;
    }
    const bool noDisplay = argc > 2 && std::string(argv[2]) == "no-display";
    if (noDisplay) {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            ::unsetenv(name);
    } else {
        // Without a display the dialog is drawn offscreen.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    platform::SetMessageBoxHandler([](HWND, const std::string& text, const std::string& caption, UINT) {
        std::printf("BOX %s|%s\n", caption.c_str(), text.c_str());
        return IDOK;
    });
    HMODULE tessaro = LoadLibrary("Tessaro.DLL");
    std::printf("LOAD %d\n", tessaro != nullptr ? 1 : 0);
    if (tessaro == nullptr)
        return 1;
    const auto selectLang = platform::GetProc<SelectLangFn>(tessaro, "SelectLang");
    const auto create = platform::GetProc<CreateFn>(tessaro, "CreateSmartBurn");
    const auto show = platform::GetProc<ShowFn>(tessaro, "ShowSmartBurn");
    const auto output = platform::GetProc<OutputFn>(tessaro, "OutputSmartBurnData");
    const auto save = platform::GetProc<SaveFn>(tessaro, "SaveConfig");
    const auto destroy = platform::GetProc<DestroyFn>(tessaro, "DestroySmartBurn");
    if (!selectLang || !create || !show || !output || !save || !destroy)
        return 1;

    selectLang(1252);
    std::printf("CREATE %d\n", create("QZ20M8"));
    const std::vector<BYTE> programVerify = Block(output, 0x0C);
    std::printf("SAVE %d\n", save(argv[1]));
    // The instance's set is Blank Check alone until the dialog loads the file.
    const std::vector<BYTE> blank = Block(output, 0x02);
    std::printf("OTHER-SET %d\n", !blank.empty() && blank != programVerify ? 1 : 0);

    bool found = false;
    std::thread presser = noDisplay ? std::thread() : PressWhenShown(IDOK, found);
    const int shown = show(argv[1]);
    if (presser.joinable())
        presser.join();
    std::printf("FOUND %d\n", found ? 1 : 0);
    std::printf("SHOW %d\n", shown);
    const std::vector<BYTE> after = Block(output, 0x0C);
    std::printf("OUTPUT op=%d same=%d\n", after.empty() ? -1 : after[writer::autocmd::kOperation],
                !after.empty() && after == programVerify ? 1 : 0);
    destroy();
    std::fflush(stdout);
    FreeLibrary(tessaro);
    return 0;
}
