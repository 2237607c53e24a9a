// fennickiap-demo: identifies the Fennick adapter and, given a firmware file,
// updates it, printing the statuses and the progress the library reports.
//   fennickiap-demo [IMAGE]          (PINDLE_SIM=<socket of fennick-sim> for the simulator)
#include "caddis/bootloader/BootProtocol.h"
#include "platform/module.h"
#include "platform/winmsg.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    HMODULE iap = LoadLibrary("FennickIap.dll");
    if (!iap) {
        std::fprintf(stderr, "fennickiap-demo: %s\n", platform::GetLastLoadError().c_str());
        return 1;
    }
    // Each export is looked up by name and cast to the signature written here; if any one is
    // missing, the demo exits with 1 before calling anything.
    auto showMsg = platform::GetProc<int (*)(int)>(iap, "ShowMsg");
    auto getType = platform::GetProc<int (*)(WORD*)>(iap, "GetFennickType");
    auto name = platform::GetProc<std::string (*)()>(iap, "GetCurrentConnectName");
    auto errorMsg = platform::GetProc<std::string (*)()>(iap, "GetErrorMsg");
    auto update = platform::GetProc<int (*)(const char*, HWND)>(iap, "UpdateFW");
    if (!showMsg || !getType || !name || !errorMsg || !update)
        return 1;
    showMsg(0);

    // Indexed by the kind that GetFennickType writes; a kind of 5 or more prints "?".
    static const char* const kKinds[] = {"nothing found", "no answer", "boot loader waiting",
                                         "the current application", "another application"};
    WORD kind = 0;
    const int found = getType(&kind);
    std::printf("adapter: %s (kind %u)", kind < 5 ? kKinds[kind] : "?", kind);
    if (found)
        std::printf(", connected: %s\n", name().c_str());
    else
        std::printf(": %s\n", errorMsg().c_str());
    // Without an image path, the exit code says only whether an adapter was found.
    if (argc < 2)
        return found ? 0 : 1;

    // Starting at 101 makes the first report print even at 0%, since 0/10 differs from 101/10 =
    // 10.
    DWORD lastPercent = 101;
    HWND wnd = CreateWindowHandle([&](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == fennick::boot::kWmIapStatus) {
            // A status message carries its text pointer in wParam and its number in lParam.
            std::printf("status %ld: %s\n", static_cast<long>(l), reinterpret_cast<const char*>(w));
        } else if (msg == fennick::boot::kWmIapProgress && l > 0) {
            // The erase reports page numbers against a total they pass: clamp.
            const DWORD percent = static_cast<DWORD>(std::min<WPARAM>(w * 100 / static_cast<WPARAM>(l), 100));
            // A line is printed only when the tens digit changes: 37 after 31 stays silent, while
            // 40 after 37 prints.
            if (percent / 10 != lastPercent / 10)
                std::printf("  %lu%%\n", static_cast<unsigned long>(percent));
            lastPercent = percent;
        }
        return 0;
    });
    const int result = update(argv[1], wnd);
    std::printf("UpdateFW: %d (%s)\n", result, errorMsg().c_str());
    DestroyWindow(wnd);
    FreeLibrary(iap);
    // The exit code is 0 only when UpdateFW returned 0.
    return result == 0 ? 0 : 1;
}
