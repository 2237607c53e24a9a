// The start-up cost of the IC list: decoding the driver and building the name map
// for the main window, and the console build that reads one IC through the cache.
// Both must grow linearly with the number of ICs.
#include "bench/devdb_gen.h"

#include "cfgcodec/CfgCodec.h"
#include "tessaro/core/BodyInfo.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

// One program folder per IC count, made once per run.
void IcCounts(benchmark::internal::Benchmark* b) {
    // Five doubling counts, from 1000 to 16000, give the oN fit a sixteenfold spread.
    for (int n : {1000, 2000, 4000, 8000, 16000}) {
        b->Arg(n);
    }
}

// Builds each count's folder once and returns the same path on later calls. The static map's
// destructor removes every folder at exit.
const fs::path& FolderFor(int count) {
    // Removed when the run ends.
    struct Folders : std::map<int, fs::path> {
        ~Folders() {
            for (const auto& [n, folder] : *this) {
                std::error_code ec;
                fs::remove_all(folder, ec);
            }
        }
    };
    static Folders folders;
    auto it = folders.find(count);
    if (it != folders.end()) {
        return it->second;
    }
    std::string templ = (fs::temp_directory_path() / "devdb-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) {
        std::abort();
    }
    const fs::path folder = templ;
    // Writes the plain text to one shared scratch file, encodes it under its final name and
    // deletes the scratch file. Each ship call must finish before the next, and a nonzero codec
    // result aborts.
    const auto ship = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder / "plain.txt", std::ios::binary) << text;
        if (EncodeCfg(folder / "plain.txt", folder / name) != 0) {
            std::abort();
        }
        fs::remove(folder / "plain.txt");
    };
    ship("DriverMCU_20990101_0001.DRV", devdb_bench::GenerateMcuDriver(count));
    ship("DriverOtherChip_20990101_0001.DRV", devdb_bench::GenerateOtherChipDriver());
    fs::create_directories(folder / "appdata");
    // Returns a reference into the map. References to std::map elements stay valid when later
    // counts are inserted.
    return folders.emplace(count, folder).first->second;
}

// The second FolderFor call here finds the folder already in the map.
CDevDbHost HostFor(int count) {
    CDevDbHost host;
    host.m_programFolder = FolderFor(count);
    host.m_localAppData = FolderFor(count) / "appdata";
    return host;
}

void BM_ICListBuild(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CDevDbHost host = HostFor(count);
    for (auto _ : state) {
        // A fresh CBodyInfo each iteration, asked with an empty name, times decoding and building
        // the name map from scratch.
        CBodyInfo db(host);
        benchmark::DoNotOptimize(db.InitalMCUNameMaptoID(""));
    }
    state.SetComplexityN(count);
    // Reported as a rate, count times iterations over the elapsed time, for example 1000 ICs over
    // 1000 iterations in 2 s gives 500,000 ICs/s.
    state.counters["ICs/s"] = benchmark::Counter(
        static_cast<double>(count) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ICListBuild)->Apply(IcCounts)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_ConsoleBuildThroughCache(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CDevDbHost host = HostFor(count);
    // Picks the IC in the middle of the list, for example count 1000 gives "QG00500X".
    const std::string name = devdb_bench::IcName(count / 2);
    {
        // Runs one build outside the timing, so every timed build reads the cache instead of
        // writing it.
        CBodyInfo warm(host); // writes the cache
        warm.InitalMCUNameMaptoID(name);
    }
    for (auto _ : state) {
        CBodyInfo db(host);
        benchmark::DoNotOptimize(db.InitalMCUNameMaptoID(name));
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_ConsoleBuildThroughCache)
    ->Apply(IcCounts)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_DescriptionByName(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CDevDbHost host = HostFor(count);
    CBodyInfo db(host);
    db.InitalMCUNameMaptoID("");
    // Looks up the last IC, for example count 16000 gives "QG16000X".
    const std::string name = devdb_bench::IcName(count);
    for (auto _ : state) {
        _stBODYINFO* rec = db.GetOneBodyInfoEx(name);
        benchmark::DoNotOptimize(rec);
        // Releases each returned record inside the loop, so records do not pile up across
        // iterations.
        CBodyInfo::ReleaseBodyInfo(rec);
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_DescriptionByName)->Apply(IcCounts)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
