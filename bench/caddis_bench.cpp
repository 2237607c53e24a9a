// Caddis's adapter sharing on its fast paths: an uncontended lock and unlock
// (every adapter exchange of every process pays it), and the largest read of the
// data area that the cache serves without a word to the adapter.
#include "bench/PrivateFolders.h"
#include "caddis/Caddis.h"
#include "sim/fennick/inproc/InProcessFennick.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using bench::PrivateFolders;

// Private folders for the library's files, and an adapter simulated in-process.
class Setting {
public:
    Setting() {
        ::unsetenv("PINDLE_SIM");
        m_bus.AddAdapter({});
        m_bind = std::make_unique<sim::InProcessFennick>(m_bus);
        HANDLE h = nullptr;
        BYTE byte = 0;
        if (!OpenFennick(0x3A51, 0x800C, &h, INFINITE) || !Fennick_ReadData(0, 1, &byte, INFINITE))
            std::abort();
    }
    ~Setting() {
        CloseFennick(INFINITE);
        m_bind.reset();
    }

private:
    PrivateFolders m_folders{"caddis-bench"};
    sim::FennickBus m_bus;
    std::unique_ptr<sim::InProcessFennick> m_bind;
};

Setting& Ready() {
    static Setting setting;
    return setting;
}

void BM_LockUnlock(benchmark::State& state) {
    Ready();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LockFennick(INFINITE));
        benchmark::DoNotOptimize(UnLockFennick());
    }
}
BENCHMARK(BM_LockUnlock);

void BM_ReadDataFromCache(benchmark::State& state) {
    Ready();
    BYTE buffer[1023];
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fennick_ReadData(0, sizeof buffer, buffer, INFINITE));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sizeof buffer);
}
BENCHMARK(BM_ReadDataFromCache);

} // namespace
