// Speed of the RAM write/verify sweep over the 4 MiB window: sound memory, and memory with
// one data-line fault that the sweep meets at its last halfword (the fault check per read).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "device.h"
#include "platform/cpu.h"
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

// The swept window of a device's RAM, for the yardsticks below.
bool MapWindow(benchmark::State &state, DgPhysWindow *win) {
    if (DgPhysMap(kRamTestStart, kRamTestEnd - kRamTestStart, win) == 0) return true;
    state.SkipWithError("window not mapped");
    return false;
}

// The yardstick: one memcpy of the same window out of the simulated RAM.
void BM_MemcpyWindow(benchmark::State &state) {
    sim::Device dev;
    sim::DeviceScope scope(dev);
    DgPhysWindow win;
    if (!MapWindow(state, &win)) return;
    std::vector<uint8_t> copy(win.dwSize);
    const void *from = const_cast<const uint16_t *>(win.pwData);
    for (auto _ : state) {
        std::memcpy(copy.data(), from, copy.size());
        benchmark::ClobberMemory();
    }
    state.counters["halfwords/s"] =
        benchmark::Counter(kWindowHalfwords, benchmark::Counter::kIsIterationInvariantRate);
}

// The floor for strict halfword accesses: a bare save/write/read-back/restore loop over the
// same window, with no exclusion windows and no fault model.
void BM_PlainStrictLoop(benchmark::State &state) {
    sim::Device dev;
    sim::DeviceScope scope(dev);
    DgPhysWindow win;
    if (!MapWindow(state, &win)) return;
    volatile uint16_t *const end = win.pwData + win.dwSize / 2;
    for (auto _ : state) {
        bool ok = true;
        for (volatile uint16_t *q = win.pwData; q != end; ++q) {
            uint16_t saved = *q;
            *q = 0x55;
            ok &= *q == 0x55;
            *q = saved;
        }
        benchmark::DoNotOptimize(ok);
    }
    state.counters["halfwords/s"] =
        benchmark::Counter(kWindowHalfwords, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_MemcpyWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainStrictLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RamSweepSound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RamSweepOneFault)->Unit(benchmark::kMillisecond);

} // namespace
