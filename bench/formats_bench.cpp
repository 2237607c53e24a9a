// Intel HEX export and import of a 16 MiB image, and CRC-16 over 16 MiB: the
// file formats must never be what a user waits for.
#include "common/HexRecord.h"
#include "tessaro/core/CRC16.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 16<<20 is 16,777,216 bytes.
constexpr DWORD kImageSize = 16u << 20;

const std::vector<BYTE>& Image() {
    // Built once on first use with a fixed seed, so the write and CRC benchmarks see the same
    // bytes on every run.
    static const std::vector<BYTE> image = [] {
        std::vector<BYTE> b(kImageSize);
        std::mt19937 gen(1);
        for (auto& x : b)
            x = static_cast<BYTE>(gen());
        return b;
    }();
    return image;
}

std::string TempPath(const char* prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkstemp creates the file and returns an open descriptor. Only the name is needed, so the
    // descriptor is closed at once.
    const int fd = ::mkstemp(tmpl.data());
    if (fd >= 0)
        ::close(fd);
    return tmpl;
}

void WriteHex(const std::string& path) {
    // Mode "w" truncates the file, so each iteration writes the whole image afresh instead of
    // appending.
    std::FILE* f = std::fopen(path.c_str(), "w");
    // Writes the whole image in one data-record call, followed by the end record.
    CHexRecord::WriteDataRecord(f, 0, Image().data(), kImageSize);
    CHexRecord::WriteEndRecord(f);
    std::fclose(f);
}

void BM_HexWrite16MiB(benchmark::State& state) {
    const std::string path = TempPath("bench-hex-write");
    for (auto _ : state)
        WriteHex(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageSize);
    std::remove(path.c_str());
}
BENCHMARK(BM_HexWrite16MiB)->Unit(benchmark::kMillisecond);

void BM_HexRead16MiB(benchmark::State& state) {
    const std::string path = TempPath("bench-hex-read");
    // Writes the file once before the loop, so only reading is timed.
    WriteHex(path);
    std::vector<BYTE> image(kImageSize);
    for (auto _ : state) {
        DWORD highest = 0;
        // Requires the reported highest address to equal the image size, showing the read reached
        // the image's end.
        if (!ReadHexFile(path.c_str(), image.data(), kImageSize, highest, 0, 0xFFFFFFFF) ||
            highest != kImageSize)
            state.SkipWithError("the image did not read back");
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageSize);
    std::remove(path.c_str());
}
BENCHMARK(BM_HexRead16MiB)->Unit(benchmark::kMillisecond);

void BM_Crc16MiB(benchmark::State& state) {
    const auto& image = Image();
    for (auto _ : state)
        benchmark::DoNotOptimize(CalculateCRC(image.data(), kImageSize, 0, 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_Crc16MiB)->Unit(benchmark::kMillisecond);

} // namespace
