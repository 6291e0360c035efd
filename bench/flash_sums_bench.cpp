// Speed of the flash checks' byte sums: DgByteSum16 against a plain byte-at-a-time loop over
// the 256 KiB boot area, and the file walk's sum of a 64 MiB checksummed file on the
// simulated disk C: against reading the same file with cat. Each benchmark times both sides
// in the same run and reports their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "device.h"
#include "models/flash_image.h"
#include "production/checksum.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// What a straightforward port would do: one byte per step, kept scalar.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
uint16_t
BytewiseSum(const uint8_t *p, uint32_t n) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum = static_cast<uint16_t>(sum + p[i]);
    return sum;
}

void BM_ByteSum16VsBytewise(benchmark::State &state) {
    std::vector<uint8_t> boot(0x40000);
    std::mt19937 rng(1);
    for (auto &b : boot)
        b = static_cast<uint8_t>(rng());
    double fast = 0, plain = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        uint16_t a = DgByteSum16(boot.data(), static_cast<uint32_t>(boot.size()));
        benchmark::DoNotOptimize(a);
        auto t1 = Clock::now();
        uint16_t b = BytewiseSum(boot.data(), static_cast<uint32_t>(boot.size()));
        benchmark::DoNotOptimize(b);
        auto t2 = Clock::now();
        if (a != b) state.SkipWithError("the sums differ");
        fast += Seconds(t1 - t0);
        plain += Seconds(t2 - t1);
    }
    state.counters["speedup"] = plain / fast;
    state.counters["DgByteSum16_MiB/s"] = state.iterations() * 0.25 / fast;
    state.counters["bytewise_MiB/s"] = state.iterations() * 0.25 / plain;
}
BENCHMARK(BM_ByteSum16VsBytewise)->Unit(benchmark::kMicrosecond);

void BM_FileSum64MiBVsCat(benchmark::State &state) {
    namespace fs = std::filesystem;
    // A folder of this run's own: two runs at once (two build trees, two suites) must not
    // remove each other's files.
    std::string pattern = (fs::temp_directory_path() / "dg_flash_bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    fs::path dir = pattern;
    sim::Device dev;
    sim::DeviceScope scope(dev);
    dev.stateDir = dir.string();
    sim::flash::Bytes file = sim::flash::BuildSumFile("MF", sim::flash::PseudoRandom(64 << 20, 5));
    if (!dev.disks.writeFile(0, "\\BIG.BIN", file).empty()) {
        state.SkipWithError("cannot write the file");
        std::error_code ec;
        fs::remove_all(dir, ec);
        return;
    }
    file.clear();
    std::string host = (dir / "disks" / "C" / "BIG.BIN").string();
    std::string cat = "cat '" + host + "' > /dev/null";
    // Medians of the runs on each side: other work on the machine comes and goes.
    std::vector<double> walk, catTimes;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (std::system(cat.c_str()) != 0) state.SkipWithError("cat failed");
        auto t1 = Clock::now();
        int16_t ok = DgCheckFileSum("BIG.BIN", 0);
        auto t2 = Clock::now();
        if (ok != 1) state.SkipWithError("the file's sum did not match");
        catTimes.push_back(Seconds(t1 - t0));
        walk.push_back(Seconds(t2 - t1));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ratio_to_cat"] = median(walk) / median(catTimes);
    state.counters["walk_MiB/s"] = 64.0 / median(walk);
    state.counters["cat_MiB/s"] = 64.0 / median(catTimes);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_FileSum64MiBVsCat)->Unit(benchmark::kMillisecond);

} // namespace
