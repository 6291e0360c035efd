// The flash's 16-bit byte sum, on its own so that fuzz builds can leave its loop untraced.
#include "flash/flash_image.h"

#include <algorithm>
#include <cstring>

namespace sim::flash {

// 32 bytes at a time: the two bytes of each 16-bit lane of a 64-bit word are added into the
// lane (at most 510 per word), and the lanes are added up before one can overflow. The
// default ROM's megabytes are summed at every device start, and on every ROM check.
uint16_t Sum16(const uint8_t *p, size_t n) {
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    constexpr size_t kGroupsPerRound = 32; // 32 groups of 4 words: 128 * 510 < 65536
    // Word by word into scalars, which stay in registers even in sanitizer builds.
    auto pairs = [p](size_t at) {
        uint64_t w;
        std::memcpy(&w, p + at, sizeof w);
        return (w & kLowBytes) + (w >> 8 & kLowBytes);
    };
    uint64_t s = 0;
    size_t i = 0;
    while (n - i >= 32) {
        size_t groups = std::min(kGroupsPerRound, (n - i) / 32);
        uint64_t lanes = 0;
        for (size_t g = 0; g < groups; ++g, i += 32)
            lanes += pairs(i) + pairs(i + 8) + pairs(i + 16) + pairs(i + 24);
        s += (lanes & 0xFFFF) + (lanes >> 16 & 0xFFFF) + (lanes >> 32 & 0xFFFF) + (lanes >> 48);
    }
    for (; i < n; ++i)
        s += p[i];
    return static_cast<uint16_t>(s);
}

} // namespace sim::flash
