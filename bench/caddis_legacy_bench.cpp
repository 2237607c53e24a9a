// The legacy emulators' block read on each transport, against the emulator
// simulator in the process: the FTDI cable moves a block in one packet and one
// reply, the driver ports pay one control per byte of every unit.
#include "bench/PrivateFolders.h"
#include "caddis/Caddis.h"
#include "caddis/legacy/LegacyTest.h"
#include "sim/emulator/inproc/InProcessEmulator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using bench::PrivateFolders;

class Setting {
public:
    Setting() {
        ::unsetenv("EMULATOR_SIM");
        m_bind = std::make_unique<sim::InProcessEmulator>(m_bus, &CaddisTest_BindEmulator);
    }
    ~Setting() { m_bind.reset(); }

private:
    PrivateFolders m_folders{"caddis-legacy-bench"};
    sim::EmulatorBus m_bus;
    std::unique_ptr<sim::InProcessEmulator> m_bind;
};

Setting& Ready() {
    static Setting setting;
    return setting;
}

// Reads 4096 code words on the port type of the argument (0 driver, 2 FTDI).
void BM_ReadCodeBlock(benchmark::State& state) {
    Ready();
    const int port = static_cast<int>(state.range(0));
    if (!xconnect(port))
        std::abort();
    std::vector<BYTE> buffer(8192);
    for (auto _ : state)
        benchmark::DoNotOptimize(_hreadary(0, 0, buffer.data(), 4096, 2));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 8192);
}
BENCHMARK(BM_ReadCodeBlock)->Arg(0)->Arg(2);

} // namespace
