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

// The yardsticks run over the sweep's window of the simulated RAM (4 MiB) and over a host
// buffer of 32 MiB, larger than this machine's last-level cache.
constexpr int64_t kLargeWindow = 32 << 20;

// The window of the yardstick for state.range(0) bytes, the large one held by the caller.
volatile uint16_t *Window(benchmark::State &state, std::vector<uint16_t> *large) {
    if (state.range(0) != kLargeWindow) {
        DgPhysWindow win;
        return MapWindow(state, &win) ? win.pwData : nullptr;
    }
    large->assign(static_cast<size_t>(kLargeWindow / 2), 0x1234);
    return large->data();
}

void SetRate(benchmark::State &state) {
    state.counters["halfwords/s"] = benchmark::Counter(
        static_cast<double>(state.range(0)) / 2, benchmark::Counter::kIsIterationInvariantRate);
}

// One memcpy of the window: what the memory system moves with the widest accesses.
void BM_MemcpyWindow(benchmark::State &state) {
    sim::Device dev;
    sim::DeviceScope scope(dev);
    std::vector<uint16_t> large;
    volatile uint16_t *data = Window(state, &large);
    if (!data) return;
    std::vector<uint8_t> copy(static_cast<size_t>(state.range(0)));
    const void *from = const_cast<const uint16_t *>(data);
    for (auto _ : state) {
        std::memcpy(copy.data(), from, copy.size());
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

// The fastest honest strict loop: every access one 16-bit volatile load or store (save,
// write, read back, restore), ending at the first halfword that does not read back; no
// exclusion windows and no fault model. The sweep is measured against it.
void BM_StrictReferenceLoop(benchmark::State &state) {
    sim::Device dev;
    sim::DeviceScope scope(dev);
    std::vector<uint16_t> large;
    volatile uint16_t *const first = Window(state, &large);
    if (!first) return;
    volatile uint16_t *const end = first + state.range(0) / 2;
    constexpr uint16_t kValue = 0x55;
    // Four halfwords a turn (the window is a multiple of four), each checked before the next
    // is touched: the loop's own counting costs a quarter as much.
    auto one = [](volatile uint16_t *q) {
        uint16_t saved = *q;
        *q = kValue;
        uint16_t read = *q;
        *q = saved;
        return read == kValue;
    };
    for (auto _ : state) {
        volatile uint16_t *q = first;
        while (q != end && one(q) && one(q + 1) && one(q + 2) && one(q + 3))
            q += 4;
        benchmark::DoNotOptimize(q);
    }
    SetRate(state);
}

BENCHMARK(BM_MemcpyWindow)
    ->Arg(kRamTestEnd - kRamTestStart)
    ->Arg(kLargeWindow)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrictReferenceLoop)
    ->Arg(kRamTestEnd - kRamTestStart)
    ->Arg(kLargeWindow)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RamSweepSound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RamSweepOneFault)->Unit(benchmark::kMillisecond);

} // namespace
