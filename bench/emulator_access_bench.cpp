// The cost of one guest memory access on the emulated ARM926 (Unicorn), which bounds how fast
// a RAM sweep runs under dgsim --elf: halfword stores, loads and the RAM test's in-place
// pattern (load, store, load, store) over a window of RAM mapped onto host memory or through
// read and write calls, with and without the hook that stops misaligned accesses.
// `ns_per_access` is the figure to compare.
#include <benchmark/benchmark.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kCodeAt = 0x10000, kWindowAt = 0x30000000, kWindow = 0x40000; // 256 KiB

// Each loop walks r2 bytes of halfwords from r0 and ends on a branch to itself.
struct Loop {
    std::vector<uint32_t> code;
    uint32_t accessesPerHalfword;
};
const Loop kStore = {{0xE0C010B2, 0xE2522002, 0x1AFFFFFC, 0xEAFFFFFE}, 1}; // strh r1,[r0],#2
const Loop kLoad = {{0xE0D030B2, 0xE0811003, 0xE2522002, 0x1AFFFFFB, 0xEAFFFFFE}, 1};
const Loop kInPlace = {{0xE1D030B0, 0xE1C010B0, 0xE1D040B0, 0xE0C030B2, 0xE1540001, 0x1A000001,
                        0xE2522002, 0x1AFFFFF7, 0xEAFFFFFE},
                       4}; // ldrh r3; strh r1; ldrh r4; strh r3 (post-increment); cmp r4, r1

void OnAccess(uc_engine *uc, uc_mem_type, uint64_t addr, int size, int64_t, void *) {
    if ((addr & static_cast<uint64_t>(size - 1)) != 0) uc_emu_stop(uc);
}

uint64_t ReadThrough(uc_engine *, uint64_t offset, unsigned size, void *host) {
    uint64_t v = 0;
    std::memcpy(&v, static_cast<uint8_t *>(host) + offset, size);
    return v;
}

void WriteThrough(uc_engine *, uint64_t offset, unsigned size, uint64_t value, void *host) {
    std::memcpy(static_cast<uint8_t *>(host) + offset, &value, size);
}

struct AlignedBuffer {
    explicit AlignedBuffer(size_t n) : data(static_cast<uint8_t *>(std::aligned_alloc(0x1000, n))) {
        std::memset(data, 0, n);
    }
    ~AlignedBuffer() { std::free(data); }
    AlignedBuffer(const AlignedBuffer &) = delete;
    AlignedBuffer &operator=(const AlignedBuffer &) = delete;
    uint8_t *data;
};

void GuestAccess(benchmark::State &state, const Loop &loop, bool throughCalls, bool hooked) {
    AlignedBuffer code(0x1000), window(kWindow);
    std::memcpy(code.data, loop.code.data(), loop.code.size() * 4);
    uc_engine *uc = nullptr;
    uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc);
    uc_ctl_set_cpu_model(uc, UC_CPU_ARM_926);
    uc_mem_map_ptr(uc, kCodeAt, 0x1000, UC_PROT_READ | UC_PROT_EXEC, code.data);
    if (throughCalls)
        uc_mmio_map(uc, kWindowAt, kWindow, &ReadThrough, window.data, &WriteThrough, window.data);
    else
        uc_mem_map_ptr(uc, kWindowAt, kWindow, UC_PROT_READ | UC_PROT_WRITE, window.data);
    uc_hook hook;
    if (hooked)
        uc_hook_add(uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                    reinterpret_cast<void *>(&OnAccess), nullptr, 1, 0);
    const uint32_t end = kCodeAt + static_cast<uint32_t>(loop.code.size() - 1) * 4;
    for (auto _ : state) {
        uint32_t base = kWindowAt, bytes = kWindow, value = 0x55, pc = 0, left = 0;
        uc_reg_write(uc, UC_ARM_REG_R0, &base);
        uc_reg_write(uc, UC_ARM_REG_R1, &value);
        uc_reg_write(uc, UC_ARM_REG_R2, &bytes);
        uc_err e = uc_emu_start(uc, kCodeAt, end, 0, 0);
        uc_reg_read(uc, UC_ARM_REG_PC, &pc);
        uc_reg_read(uc, UC_ARM_REG_R2, &left);
        if (e != UC_ERR_OK || pc != end || left != 0) {
            state.SkipWithError("the loop did not run to its end");
            break;
        }
    }
    uc_close(uc);
    double accesses = kWindow / 2.0 * loop.accessesPerHalfword;
    state.counters["ns_per_access"] =
        benchmark::Counter(accesses * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

void BM_GuestStore(benchmark::State &s, bool calls, bool hooked) {
    GuestAccess(s, kStore, calls, hooked);
}
void BM_GuestLoad(benchmark::State &s, bool calls, bool hooked) {
    GuestAccess(s, kLoad, calls, hooked);
}
void BM_GuestInPlace(benchmark::State &s, bool calls, bool hooked) {
    GuestAccess(s, kInPlace, calls, hooked);
}

} // namespace

BENCHMARK_CAPTURE(BM_GuestStore, mapped, false, false);
BENCHMARK_CAPTURE(BM_GuestStore, mapped_hooked, false, true);
BENCHMARK_CAPTURE(BM_GuestStore, calls, true, false);
BENCHMARK_CAPTURE(BM_GuestStore, calls_hooked, true, true);
BENCHMARK_CAPTURE(BM_GuestLoad, mapped, false, false);
BENCHMARK_CAPTURE(BM_GuestLoad, mapped_hooked, false, true);
BENCHMARK_CAPTURE(BM_GuestLoad, calls, true, false);
BENCHMARK_CAPTURE(BM_GuestLoad, calls_hooked, true, true);
BENCHMARK_CAPTURE(BM_GuestInPlace, mapped, false, false);
BENCHMARK_CAPTURE(BM_GuestInPlace, mapped_hooked, false, true);
BENCHMARK_CAPTURE(BM_GuestInPlace, calls, true, false);
BENCHMARK_CAPTURE(BM_GuestInPlace, calls_hooked, true, true);
