// Saving a 16 MiB image as a record file and computing its checksum and verify
// code, on the window-less main object with a hand-made IC description (no
// shipped IC reaches 16 MiB).
#include "tessaro/core/App.h"
#include "tessaro/mainwindow/FileIo.h"
#include "tessaro/mainwindow/MainUI.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr DWORD kImageBytes = 16u << 20;

// The window-less object holding a 16 MiB code image of a hand-made IC.
struct LoadedImage {
    LoadedImage() {
        std::memset(&body, 0, sizeof body);
        std::strcpy(body.szBody, "BENCH16M");
        body.nBodyType = 2;
        body.nPID = 0x7F;
        body.nOID = 0x07F1;
        body.nSizeOfCode = kImageBytes / 2;
        body.nAddrOfOpt = kImageBytes / 2;
        body.nSizeOfOpt = 0x20;
        main = std::make_unique<CMainUI>(app, nullptr);
        main->AttachAppData(&app.m_oBodyInfo, &info);
        info.dwCallerType = CALLER_TYPE_DOS_CMD;
        info.pBody = &body;
        CMemBuffer& image = main->m_oMemBuffer;
        image.AllocCode(kImageBytes, 0);
        image.AllocOption(64, 0);
        std::mt19937 gen(7);
        for (BYTE& b : image.m_pMemCode) {
            b = static_cast<BYTE>(gen());
        }
        main->RefreshFileBufViews();
        path = (std::filesystem::temp_directory_path() /
                ("quillon-bench-" + std::to_string(::getpid()) + ".MTP"))
                   .string();
    }
    ~LoadedImage() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        info.pBody = nullptr;
    }
    CTessaroApp app;
    _GLOBAL_INFO info{};
    _stBODYINFO body;
    std::unique_ptr<CMainUI> main;
    std::string path;
};

void BM_SaveRecordFile16MiB(benchmark::State& state) {
    LoadedImage loaded;
    for (auto _ : state) {
        benchmark::DoNotOptimize(loaded.main->SaveToFile(loaded.path, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}
BENCHMARK(BM_SaveRecordFile16MiB)->Unit(benchmark::kMillisecond);

void BM_CheckSumAndVerifyCode16MiB(benchmark::State& state) {
    LoadedImage loaded;
    for (auto _ : state) {
        benchmark::DoNotOptimize(loaded.main->GetCheckSum(0, fileio::RANGE_ALL));
        benchmark::DoNotOptimize(loaded.main->GetVerifyCode(0, fileio::RANGE_ALL));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes * 2);
}
BENCHMARK(BM_CheckSumAndVerifyCode16MiB)->Unit(benchmark::kMillisecond);

} // namespace
