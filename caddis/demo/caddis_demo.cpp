// caddis-demo: Caddis driven the way the development environment drives it.
// Loads Caddis from the program folder, connects the legacy emulator (FTDI
// cable) or the USB emulator, chooses "Emulation", and works the machine it gets:
// id and version, a code download read back, a jump and single steps.
//
//   build/bin/emulator-sim --socket /tmp/e.sock &
//   EMULATOR_SIM=/tmp/e.sock build/bin/caddis-demo legacy
//   build/bin/usbice-sim --socket /tmp/u.sock &
//   PINDLE_SIM=/tmp/u.sock build/bin/caddis-demo usb
//
// It runs with private XDG folders, so Caddis's settings and shared state of
// the user are never touched.
#include "caddis/Machine.h"
#include "platform/module.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct PrivateFolders {
    fs::path root;
    PrivateFolders() {
        std::string templ = (fs::temp_directory_path() / "caddis-demo-XXXXXX").string();
        if (!::mkdtemp(templ.data()))
            return;
        root = templ;
        for (const char* sub : {"config", "data", "run"})
            fs::create_directories(root / sub);
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    }
    ~PrivateFolders() {
        std::error_code ec;
        if (!root.empty())
            fs::remove_all(root, ec);
    }
};

int Usage() {
    std::fprintf(stderr, "usage: caddis-demo legacy|usb\n"
                         "  legacy: the FTDI-cabled emulator (EMULATOR_SIM=<socket> for emulator-sim)\n"
                         "  usb:    the USB emulator (PINDLE_SIM=<socket> for usbice-sim)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return Usage();
    const std::string_view kind = argv[1];
    if (kind != "legacy" && kind != "usb")
        return Usage();
    const int port = kind == "usb" ? 4 : 2;
    PrivateFolders folders;

    HMODULE caddis = LoadLibrary("Caddis.DLL");
    if (!caddis) {
        std::fprintf(stderr, "cannot load Caddis: %s\n", platform::GetLastLoadError().c_str());
        return 1;
    }
    auto xconnect = platform::GetProc<int (*)(int)>(caddis, "xconnect");
    auto setExecMode = platform::GetProc<CMachine* (*)(const char*)>(caddis, "SetExecMode");
    auto getExecMode = platform::GetProc<const char* (*)()>(caddis, "GetExecMode");
    auto closeCaddis = platform::GetProc<void (*)()>(caddis, "CloseCaddis");
    if (!xconnect || !setExecMode || !getExecMode || !closeCaddis) {
        std::fprintf(stderr, "Caddis lacks the machine exports\n");
        return 1;
    }

    std::printf("connect port type %d: %s\n", port, xconnect(port) ? "ok" : "failed");
    CMachine* m = setExecMode("Emulation");
    if (!m) {
        std::fprintf(stderr, "no machine\n");
        return 1;
    }
    std::printf("execution mode \"%s\", connected: %d\n", getExecMode(), m->IsConnected());

    BYTE id[12] = {};
    m->Read_id_ver(id);
    std::printf("id and version:");
    for (BYTE b : id)
        std::printf(" %02X", b);
    std::printf("\n");

    constexpr int kWords = 16;
    std::vector<BYTE> code(2 * kWords), back(2 * kWords, 0);
    for (int i = 0; i < kWords; ++i) {
        code[2 * i] = static_cast<BYTE>(0x10 + i);
        code[2 * i + 1] = static_cast<BYTE>(0xA0 + i);
    }
    const int downloaded = m->DOWN_LOAD(kWords, code.data());
    m->UP_LOAD(kWords, back.data());
    std::printf("download of %d words: %d, read back %s\n", kWords, downloaded,
                back == code ? "equal" : "DIFFERENT");
    std::printf("word 5: %04X\n", static_cast<unsigned>(m->READ_CODE(5)) & 0xFFFF);

    m->JUMP(0);
    for (int i = 0; i < 3; ++i)
        std::printf("step %d: pc %04X\n", i + 1, static_cast<unsigned>(m->STEP()) & 0xFFFF);

    closeCaddis();
    FreeLibrary(caddis);
    return back == code ? 0 : 1;
}
