// Saving a 16 MiB image as a record file and computing its checksum and verify
// code, on the window-less main object with a hand-made IC description (no
// shipped IC reaches 16 MiB).
#include "bench/LoadedImage.h"
#include "tessaro/core/FileIo.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr DWORD kImageBytes = 16u << 20;

// A 16 MiB image and a record file beside it.
struct LoadedImage : bench::LoadedImage {
    LoadedImage()
        : bench::LoadedImage(kImageBytes), path((std::filesystem::temp_directory_path() /
                                                 ("quillon-bench-" + std::to_string(::getpid()) + ".MTP"))
                                                    .string()) {}
    ~LoadedImage() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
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

// The checksum alone at 1, 4, 16 and 64 MiB: its time grows with the size and no faster.
void BM_CheckSumScaling(benchmark::State& state) {
    const auto bytes = static_cast<DWORD>(state.range(0)) << 20;
    bench::LoadedImage loaded(bytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(loaded.main->GetCheckSum(0, fileio::RANGE_ALL));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_CheckSumScaling)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace
