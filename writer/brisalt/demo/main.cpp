// A test caller of the operation layer, as the main window would drive it:
// connect to the writer, download a device description and a ROM image,
// program, verify and read the chip back, printing the layer's texts and
// progress as they arrive at this program's window.
#include "writer/brisalt/Brisalt.h"

#include "platform/paths.h"
#include "platform/winmsg.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// The head of an IC description, as far as the operation layer reads it.
struct DemoBody {
    char szBody[16] = "DEMO8K";
    DWORD nBodyType = 1;
    BYTE rest[256] = {};
};

int g_lastDecile = -1;

LRESULT OnMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_FUN_MESSAGE)
        return 0;
    switch (wParam) {
    case FUN_MSG_TEXT:
        std::printf("%s\n", reinterpret_cast<const char*>(lParam));
        g_lastDecile = -1;
        break;
    case FUN_MSG_RANGE: {
        const int* range = reinterpret_cast<const int*>(lParam);
        std::printf("  [progress %d..%d]\n", range[0], range[1]);
        break;
    }
    case FUN_MSG_POS: {
        // A bar moves in small steps; a console shows every tenth of the way.
        const int pos = static_cast<int>(lParam);
        const int decile = pos < 0 ? -2 : pos / 10;
        if (decile != g_lastDecile && pos != 0) {
            std::printf("  %d%%\n", pos);
            g_lastDecile = decile;
        }
        break;
    }
    case FUN_MSG_EVENT:
        std::printf("  [event %d]\n", static_cast<int>(lParam));
        break;
    default:
        break;
    }
    return 1;
}

// A data block ends in the 16-bit two's-complement byte sum of what precedes it.
void Seal(std::vector<BYTE>& block) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 2 < block.size(); ++i)
        sum += block[i];
    const unsigned check = (0x10000 - (sum & 0xFFFF)) & 0xFFFF;
    block[block.size() - 2] = static_cast<BYTE>(check);
    block[block.size() - 1] = static_cast<BYTE>(check >> 8);
}

// What the simulated writer holds now, from its own control client: the chip's
// program area must carry the image (same size and sum as printed above).
void ShowSimulatorState() {
    if (!std::getenv("PINDLE_SIM"))
        return; // a real writer has no state to show
    const std::filesystem::path simctl = platform::ProgramFolder() / "writer-simctl";
    if (::access(simctl.c_str(), X_OK) != 0)
        return;
    std::printf("Simulator state:\n");
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(simctl.c_str(), simctl.c_str(), "state", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (child > 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
}

int Step(const char* what, int result) {
    std::printf("-> %s: %s (%d)\n", what, result == 0 ? "ok" : "FAILED", result);
    return result;
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    _GLOBAL_INFO info{};
    info.bIsShowMsg = 1;
    HWND window = CreateWindowHandle(OnMessage);
    InitModule(&info);
    SetMsgWnd(window);

    const int writerType = FunOperate(FUN_CONNECT_WRITER, 0, 0, 0, 0, 0);
    if (writerType == 9) {
        std::printf("No writer found.\n");
        return 1;
    }
    info.dwWriterType = static_cast<DWORD>(writerType);
    std::printf("-> writer type %d, %d writer(s)\n", writerType,
                FunOperate(FUN_GET_NUMBER_OF_WRITER, 0, 0, 0, 0, 0));
    if (Step("version", FunOperate(FUN_GET_WRITER_VERSION_EX, 0, 0, 0, 0, 0)) == 0)
        std::printf("   firmware 0x%04X.%u, purpose 0x%04X, type %u\n", info.dwFwVer, info.byMinVer,
                    info.dwPurpose, info.byFwType);
    if (Step("writer status", FunOperate(FUN_GET_WRITER_STATUS, 0, 0, 0, 0, 0)) != 0)
        return 1;

    DemoBody body;
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);

    std::vector<BYTE> description(128, 0);
    std::memcpy(description.data(), body.szBody, sizeof body.szBody);
    description[16] = 0x00, description[17] = 0x10; // 4 KiB program area
    Seal(description);
    std::vector<BYTE> image(0x1000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<BYTE>((i * 37 + (i >> 8)) & 0xFF);

    info.pbyDeviceDescription = description.data();
    info.dwDeviceDescriptionLen = static_cast<DWORD>(description.size());
    info.pbyROMData = image.data();
    info.dwROMDataLen = static_cast<DWORD>(image.size());
    int failed = 0;
    failed |= Step("download", FunOperate(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL, 0, 0, 0, 0));
    if (!failed)
        failed |= Step("program", FunOperate(FUN_WRITE, 0xFF, 0, 0, 0, 0));
    if (!failed)
        failed |= Step("verify", FunOperate(FUN_VERIFY, 0xFF, 0, 0, 0, 0));

    std::vector<BYTE> readBack(image.size(), 0);
    if (!failed) {
        failed |= Step("read chip", FunOperate(FUN_READ, 0xFF, 0, 0, 0, 0));
        info.pbyROMData = readBack.data();
        info.dwROMDataLen = static_cast<DWORD>(readBack.size());
        if (!failed)
            failed |= Step("upload", FunOperate(FUN_UPLOAD, DATA_TYPE_ROM_SEQUENCE, 0, 0, 1, 0));
        info.pbyROMData = nullptr;
        info.dwROMDataLen = 0;
    }
    info.pbyDeviceDescription = nullptr;
    info.dwDeviceDescriptionLen = 0;
    info.pBody = nullptr;
    FunOperate(FUN_DISCONNECT_WRITER, 0, 0, 0, 0, 0);
    DestroyWindow(window);
    if (failed)
        return 1;

    const bool same = readBack == image;
    unsigned sum = 0;
    for (BYTE b : readBack)
        sum += b;
    std::printf("Read-back of %zu bytes %s the image (sum %04XH)\n", readBack.size(),
                same ? "equals" : "DIFFERS FROM", sum & 0xFFFF);
    ShowSimulatorState();
    return same ? 0 : 1;
}
