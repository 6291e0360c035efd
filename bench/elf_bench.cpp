// Speed of the device program's ARM build on the emulated processor: a scenario run with
// dgsim --elf against the same scenario with the host build of the program, each as a whole
// dgsim run, interleaved. `ratio` is the ELF run's median wall time over the host run's; the
// target is at most 20.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double RunSeconds(const std::string &command) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return rc == 0 ? s : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void ElfVsHost(benchmark::State &state, const char *scenario) {
    std::string run = std::string(DG_DGSIM) + " --script " + DG_SCENARIOS + "/" + scenario +
                      ".dgs >/dev/null 2>&1";
    std::string elf = std::string(DG_DGSIM) + " --elf " + DG_EMU_ELF + " --script " + DG_SCENARIOS +
                      "/" + scenario + ".dgs >/dev/null 2>&1";
    std::vector<double> host, emulated;
    for (auto _ : state) {
        double h = RunSeconds(run), e = RunSeconds(elf);
        if (h < 0 || e < 0) {
            state.SkipWithError("the scenario did not pass");
            return;
        }
        host.push_back(h);
        emulated.push_back(e);
    }
    state.counters["host_s"] = Median(host);
    state.counters["elf_s"] = Median(emulated);
    state.counters["ratio"] = Median(emulated) / Median(host);
}

void BM_ElfSramFullTest(benchmark::State &state) {
    ElfVsHost(state, "sram_full_test");
}
void BM_ElfMemoryTestList(benchmark::State &state) {
    ElfVsHost(state, "memory_test_list");
}
// The F/A memory list five times over, each with its RAM sweep: the worst ratio.
void BM_ElfMemoryTestListFaults(benchmark::State &state) {
    ElfVsHost(state, "memory_test_list_faults");
}
void BM_ElfMainMenu(benchmark::State &state) {
    ElfVsHost(state, "main_menu");
}
void BM_ElfTemperature24Hours(benchmark::State &state) {
    ElfVsHost(state, "chamber_temperature_24h");
}

} // namespace

BENCHMARK(BM_ElfSramFullTest)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_ElfMemoryTestList)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_ElfMemoryTestListFaults)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_ElfMainMenu)->Unit(benchmark::kSecond)->Iterations(5);
BENCHMARK(BM_ElfTemperature24Hours)->Unit(benchmark::kSecond)->Iterations(1);
