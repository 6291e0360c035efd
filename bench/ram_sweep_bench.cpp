// Speed of the RAM write/verify sweep over the 4 MiB window: sound memory, and memory with
// one data-line fault that the sweep meets at its last halfword (the fault check per read).
#include <benchmark/benchmark.h>

#include "device.h"
#include "tests/ram.h"

namespace {

constexpr double kWindowHalfwords = (kRamTestEnd - kRamTestStart) / 2.0;

void SweepBench(benchmark::State &state, const char *fault) {
    sim::Device dev;
    sim::DeviceScope scope(dev);
    if (!dev.registry.set("fault.ram_stuck", fault).empty()) {
        state.SkipWithError("bad fault");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DgRamWriteVerify(0x55));
    state.counters["halfwords/s"] =
        benchmark::Counter(kWindowHalfwords, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RamSweepSound(benchmark::State &state) {
    SweepBench(state, "none");
}
void BM_RamSweepOneFault(benchmark::State &state) {
    SweepBench(state, "0x303FFFFE-0x30400000:0x00FF=0x0000");
}

BENCHMARK(BM_RamSweepSound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RamSweepOneFault)->Unit(benchmark::kMillisecond);

} // namespace
