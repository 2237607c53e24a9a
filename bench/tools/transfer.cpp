// transfer LAYER SIZE [LOG]: downloads SIZE bytes of ROM data to a simulated writer and
// prints what it cost the host. LAYER is
//   cmdset     the writer command set alone (one DownloadToFlash call)
//   operation  the operation layer (FUN_DOWNLOAD with progress to a window, and
//              the USB command log), as the main window drives it
// With PINDLE_SIM naming a running writer-sim the writer is that process (so a
// memory figure is the host's alone); otherwise a simulator in this process.
// Output, one line: "reports=N wall_us=W cpu_us=T user_us=U system_us=S cpu_us_per_report=X
// peak_rss_kib=R"
// (times of the download alone; the peak of the whole process).
// The USB command log goes to a private temporary folder, or to LOG when given
// (/dev/null: the log is formatted but the file system's share is left out).
#include "common/GlobalInfo.h"
#include "platform/winmsg.h"
#include "sim/writer/core/WriterBus.h"
#include "sim/writer/inproc/InProcess.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/brisalt/core/BrisaltApp.h"
#include "writer/brisalt/core/FunOperate.h"
#include "writer/brisalt/core/PranvelApi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

double WallMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double Micros(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
}

// CPU time of the whole process, in user space and in the kernel.
struct Cpu {
    double user = 0, system = 0;
    static Cpu Now() {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return {Micros(u.ru_utime), Micros(u.ru_stime)};
    }
    Cpu operator-(const Cpu& o) const { return {user - o.user, system - o.system}; }
    double Total() const { return user + system; }
};

long PeakRssKib() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Removes the private log folder on every way out.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quillon-transfer-XXXXXX").string();
        if (::mkdtemp(tmpl.data()))
            path = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

int CommandSet(const std::vector<BYTE>& image, Cpu& cpu, double& wall) {
    const PranvelApi& api = PranvelLibrary();
    if (api.ConnectToWriter() == 9)
        return -1;
    const Cpu before = Cpu::Now();
    const double start = WallMicros();
    const int r = api.DownloadToFlash(DATA_TYPE_DATA, static_cast<DWORD>(image.size()), image.data(), 0);
    cpu = Cpu::Now() - before;
    wall = WallMicros() - start;
    return r;
}

int Operation(std::vector<BYTE>& image, const std::filesystem::path& log, Cpu& cpu, double& wall) {
    CBrisaltApp app(log);
    CFunOperate op(app, PranvelLibrary());
    _GLOBAL_INFO info{};
    info.bIsShowMsg = 1;
    op.InitModule(&info);
    long positions = 0;
    HWND window = CreateWindowHandle([&](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
        positions += msg == WM_FUN_MESSAGE && wParam == FUN_MSG_POS;
        return 1;
    });
    op.SetMsgWnd(window);
    int r = op.FunOperate(FUN_CONNECT_WRITER, 0, 0, 0, 0, 0);
    if (r != 9) {
        info.pbyROMData = image.data();
        info.dwROMDataLen = static_cast<DWORD>(image.size());
        const Cpu before = Cpu::Now();
        const double start = WallMicros();
        r = op.FunOperate(FUN_DOWNLOAD, DATA_TYPE_DATA, 0, 0, 0, 0);
        cpu = Cpu::Now() - before;
        wall = WallMicros() - start;
    } else {
        r = -1;
    }
    DestroyWindow(window);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    const bool cmdset = argc == 3 && std::strcmp(argv[1], "cmdset") == 0;
    const bool operation = (argc == 3 || argc == 4) && std::strcmp(argv[1], "operation") == 0;
    const unsigned long size = argc >= 3 ? std::strtoul(argv[2], nullptr, 0) : 0;
    if ((!cmdset && !operation) || size == 0) {
        std::fprintf(stderr, "usage: transfer cmdset SIZE | transfer operation SIZE [LOG]\n");
        return 2;
    }
    // The simulator in this process keeps a record of every frame, allocated on the
    // thread that sends it. For the operation layer that is its transfer thread, whose
    // fresh malloc arena would grow page by page (a system call each): a cost of the
    // simulator's records, not of the stack. With one arena both layers pay the same.
    mallopt(M_ARENA_MAX, 1);
    std::unique_ptr<sim::WriterBus> bus;
    std::unique_ptr<sim::InProcessWriters> binding;
    if (!std::getenv("PINDLE_SIM")) {
        bus = std::make_unique<sim::WriterBus>();
        bus->AddWriter({});
        binding = std::make_unique<sim::InProcessWriters>(*bus);
    }
    std::vector<BYTE> image(size);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<BYTE>(i * 31 + (i >> 8));
    const TempFolder temp;
    Cpu cpu;
    double wall = 0;
    const std::filesystem::path log =
        argc == 4 ? std::filesystem::path(argv[3]) : temp.path / "UsbCmdLog.TXT";
    const int r = cmdset ? CommandSet(image, cpu, wall) : Operation(image, log, cpu, wall);
    if (r != 0) {
        std::fprintf(stderr, "transfer: the download failed (%d)\n", r);
        return 1;
    }
    const unsigned long reports = (size + 63) / 64;
    std::printf("reports=%lu wall_us=%.0f cpu_us=%.0f user_us=%.0f system_us=%.0f cpu_us_per_report=%.3f "
                "peak_rss_kib=%ld\n",
                reports, wall, cpu.Total(), cpu.user, cpu.system, cpu.Total() / static_cast<double>(reports),
                PeakRssKib());
    return 0;
}
