// The 16-bit byte sum of every check. Eight bytes at a time: the even and the odd bytes of a
// 64-bit word go into four 16-bit lanes each, which are folded before they can overflow.
#include <cstring>

#include "production/checksum.h"

namespace {

constexpr uint64_t kLaneMask = 0x00FF00FF00FF00FFull;
// Each word adds at most 2 x 255 to a lane of its accumulator: 128 words stay below 65536.
constexpr uint32_t kWordsPerFold = 128;

uint32_t FoldLanes(uint64_t lanes) {
    return static_cast<uint32_t>((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) +
                                 ((lanes >> 32) & 0xFFFF) + (lanes >> 48));
}

uint64_t Word(const uint8_t *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w); // any alignment; the byte order does not change a sum
    return w;
}

} // namespace

// Run on a PC (the simulator), the sum is built a second time for AVX2 and the loader picks
// that build where the processor has it: the file walk sums 64 MiB at about twice the speed.
// The device's compiler builds only the portable version.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define DG_SUM_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DG_SUM_CLONES
#endif

DG_SUM_CLONES uint16_t DgByteSum16(const uint8_t *buffer, uint32_t length) {
    constexpr uint32_t kWordsPerStep = 8; // independent accumulators: no chain between them
    uint32_t sum = 0;
    const uint8_t *p = buffer;
    uint32_t steps = length / (8 * kWordsPerStep);
    while (steps > 0) {
        uint32_t n = steps < kWordsPerFold ? steps : kWordsPerFold;
        uint64_t acc[kWordsPerStep] = {};
        for (uint32_t i = 0; i < n; ++i, p += 8 * kWordsPerStep)
            for (uint32_t k = 0; k < kWordsPerStep; ++k) {
                uint64_t w = Word(p + 8 * k);
                acc[k] += (w & kLaneMask) + ((w >> 8) & kLaneMask);
            }
        for (uint64_t a : acc)
            sum += FoldLanes(a);
        steps -= n;
    }
    for (const uint8_t *end = buffer + length; p < end; ++p)
        sum += *p;
    return static_cast<uint16_t>(sum);
}
