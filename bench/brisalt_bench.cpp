// The USB command log's share of a transfer: the hex dump of the data (three
// characters for every byte moved) and its writing to the log file, by the piece a
// transfer of 64-byte reports would bring.
#include "writer/brisalt/core/BrisaltApp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> Data(std::size_t size) {
    std::vector<BYTE> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<BYTE>(i * 31 + (i >> 8));
    return data;
}

// The entry of a download request as a string (the formatter alone).
void BM_FormatDumpEntry(benchmark::State& state) {
    const std::vector<BYTE> data = Data(static_cast<std::size_t>(state.range(0)));
    const LogTime time{2026, 1, 2, 3, 4, 5, 6};
    for (auto _ : state) {
        std::string entry = FormatLogEntry(time, false, "DownloadToFlash", "  Size: x\n", 0, data.data(),
                                           static_cast<DWORD>(data.size()));
        benchmark::DoNotOptimize(entry.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FormatDumpEntry)->Arg(64)->Arg(64 * 1024)->Arg(1 << 20);

// The same entry appended to a log file in a private folder (started afresh when
// it passes the size limit, as a real log is).
void BM_WriteDumpEntry(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "quillon-logbench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::vector<BYTE> data = Data(static_cast<std::size_t>(state.range(0)));
    {
        CBrisaltApp app(std::filesystem::path(folder) / "UsbCmdLog.TXT");
        for (auto _ : state)
            app.WriteLog(false, "DownloadToFlash", "  Size: x\n", 0, data.data(),
                         static_cast<DWORD>(data.size()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_WriteDumpEntry)->Arg(64)->Arg(1 << 20);

} // namespace
