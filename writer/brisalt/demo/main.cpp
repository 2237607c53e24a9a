// A test caller of the operation layer, as the main window would drive it:
// connect to the writer, have the converter (Lathom) build the device data of
// the demo IC, download it with a ROM image sized for the IC, program, verify
// and read the chip back, printing the layer's texts and progress as they
// arrive at this program's window.
#include "writer/brisalt/Brisalt.h"

#include "platform/module.h"
#include "platform/paths.h"
#include "platform/winmsg.h"
#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/WriterModels.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ly = lathom::layout;

constexpr const char* kDemoIc = "QZ20M8";
constexpr DWORD kDemoBodyType = 1; // flash MCU with a data EEPROM
constexpr ULONG kDemoOptionWords = 0x20;

// The head of an IC description, as far as the operation layer reads it.
struct DemoBody {
    char szBody[16] = {};
    DWORD nBodyType = kDemoBodyType;
    BYTE rest[256] = {};
};

// The device data the converter builds for one IC and writer type.
struct DeviceData {
    std::vector<BYTE> description, rc, package;
};

// Loads the converter beside this program and asks it for the IC's areas, as the
// main window does after an IC selection; empty with a message on any failure.
std::optional<DeviceData> BuildDeviceData(const char* ic, DWORD writerType) {
    using InitialAreaInfoFn = int (*)(const char*, ULONG, int, int, const char*);
    using GetAreaDataFn = int (*)(BYTE**, ULONG*, BYTE**, ULONG*, BYTE**, ULONG*, ULONG, WORD*, ULONG, int,
                                  ULONG, int, int, int);
    using ReleaseAreaDataFn = void (*)(BYTE**, BYTE**, BYTE**);
    HMODULE lathom = LoadLibrary("Lathom.DLL");
    if (!lathom) {
        std::printf("Cannot load the IC description converter (%s): %s\n",
                    platform::ModulePathFor("Lathom.DLL").c_str(), platform::GetLastLoadError().c_str());
        return std::nullopt;
    }
    const auto initialAreaInfo = platform::GetProc<InitialAreaInfoFn>(lathom, "InitialAreaInfo");
    const auto getAreaData = platform::GetProc<GetAreaDataFn>(lathom, "GetAreaData");
    const auto releaseAreaData = platform::GetProc<ReleaseAreaDataFn>(lathom, "ReleaseAreaData");
    std::optional<DeviceData> out;
    if (!initialAreaInfo || !getAreaData || !releaseAreaData) {
        std::printf("The IC description converter lacks its exports.\n");
    } else if (initialAreaInfo(ic, 0, 0, 0, "") != 1) {
        std::printf("No description of %s: is a DriverMCU_*.DRV driver beside the programs (%s)?\n", ic,
                    platform::ProgramFolder().c_str());
    } else {
        std::vector<WORD> option(kDemoOptionWords, 0); // a blank file's option words
        BYTE *ddf = nullptr, *rc = nullptr, *asic = nullptr;
        ULONG ddfLen = 0, rcLen = 0, asicLen = 0;
        if (getAreaData(&ddf, &ddfLen, &rc, &rcLen, &asic, &asicLen, 0, option.data(),
                        static_cast<ULONG>(option.size() * sizeof(WORD)), 1, writerType, 0,
                        writer::VoiceInRomFlag(writerType), 0) != 1 ||
            !ddf) {
            std::printf("The converter could not build the device data of %s.\n", ic);
        } else {
            DeviceData d;
            d.description.assign(ddf, ddf + ddfLen);
            if (rc)
                d.rc.assign(rc, rc + rcLen);
            if (asic)
                d.package.assign(asic, asic + asicLen);
            out = std::move(d);
        }
        releaseAreaData(&ddf, &rc, &asic);
    }
    FreeLibrary(lathom);
    return out;
}

// The IC as the operator sees it: its name and the size of each image, read from
// the device description through the converter's layout table.
bool ShowDevice(const std::vector<BYTE>& ddf) {
    const auto spans = ly::LocateDdfFields(ddf);
    if (!spans || !ly::CheckSumHolds(std::span<const BYTE>(ddf).first(spans->total))) {
        std::printf("The device description is not well formed.\n");
        return false;
    }
    const char* name = reinterpret_cast<const char*>(&ddf[ly::DdfFixedOffset(ly::kDeviceName)]);
    std::printf("IC %.*s, device description of %zu bytes\n",
                static_cast<int>(ly::kDdfFields[ly::kDeviceName].maxLen), name, ddf.size());
    for (unsigned slot = 1; slot <= 4; ++slot) {
        const std::size_t i = ly::DataTypeIndex(slot);
        const BYTE type = ddf[ly::DdfFixedOffset(i)];
        if (type == 0)
            continue;
        const char* what = type == 1                      ? "Code"
                           : type == 0x41 || type == 0x49 ? "Voice"
                           : type & 0x80                  ? "Option"
                                                          : "Data";
        const DWORD size = ly::ReadLE(ddf, ly::DdfFixedOffset(i + 1), 3);
        const DWORD chip = ly::ReadLE(ddf, ly::DdfFixedOffset(i + 3), 3);
        std::printf("   %-6s %6u bytes (0x%X) at chip address 0x%X\n", what, size, size, chip);
    }
    return true;
}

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
    if (static_cast<DWORD>(writerType) == writer::WRITER_NONE) {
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

    auto device = BuildDeviceData(kDemoIc, info.dwWriterType);
    if (!device || !ShowDevice(device->description)) {
        FunOperate(FUN_DISCONNECT_WRITER, 0, 0, 0, 0, 0);
        DestroyWindow(window);
        return 1;
    }
    DemoBody body;
    std::snprintf(body.szBody, sizeof body.szBody, "%s", kDemoIc);
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);

    // The ROM image holds every image where the description places it, then its
    // check word: as long as the description's total data size says.
    std::vector<BYTE> image(ly::ReadLE(device->description, ly::DdfFixedOffset(ly::kDataSize), 3));
    if (image.size() < 3) {
        std::printf("The device description gives no ROM image size.\n");
        FunOperate(FUN_DISCONNECT_WRITER, 0, 0, 0, 0, 0);
        DestroyWindow(window);
        return 1;
    }
    for (std::size_t i = 0; i + 2 < image.size(); ++i)
        image[i] = static_cast<BYTE>((i * 37 + (i >> 8)) & 0xFF);
    Seal(image);

    info.pbyDeviceDescription = device->description.data();
    info.dwDeviceDescriptionLen = static_cast<DWORD>(device->description.size());
    info.pbyRCDataArea = device->rc.empty() ? nullptr : device->rc.data();
    info.dwRCDataAreaLen = static_cast<DWORD>(device->rc.size());
    info.pbyROMData = image.data();
    info.dwROMDataLen = static_cast<DWORD>(image.size());
    int failed = 0;
    failed |= Step("download", FunOperate(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL, 0, 0, 0, 0));
    if (!failed && !device->package.empty()) {
        // The package area goes on its own once the IC is chosen.
        info.pbyTempBuf = device->package.data();
        info.dwTempBufLen = static_cast<DWORD>(device->package.size());
        failed |= Step("package area", FunOperate(FUN_DOWNLOAD, DATA_TYPE_ASIC_DATA, 0, 0, 1, 0));
        info.pbyTempBuf = nullptr;
        info.dwTempBufLen = 0;
    }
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
    info.pbyRCDataArea = nullptr;
    info.dwRCDataAreaLen = 0;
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
