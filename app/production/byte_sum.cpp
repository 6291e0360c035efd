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

uint16_t DgByteSum16(const uint8_t *buffer, uint32_t length) {
    uint32_t sum = 0;
    const uint8_t *p = buffer;
    uint32_t words = length / 8;
    while (words >= 4) {
        uint32_t n = words / 4 < kWordsPerFold ? words / 4 : kWordsPerFold;
        uint64_t a = 0, b = 0, c = 0, d = 0;
        for (uint32_t i = 0; i < n; ++i, p += 32) {
            uint64_t w0 = Word(p), w1 = Word(p + 8), w2 = Word(p + 16), w3 = Word(p + 24);
            a += (w0 & kLaneMask) + ((w0 >> 8) & kLaneMask);
            b += (w1 & kLaneMask) + ((w1 >> 8) & kLaneMask);
            c += (w2 & kLaneMask) + ((w2 >> 8) & kLaneMask);
            d += (w3 & kLaneMask) + ((w3 >> 8) & kLaneMask);
        }
        sum += FoldLanes(a) + FoldLanes(b) + FoldLanes(c) + FoldLanes(d);
        words -= 4 * n;
    }
    for (const uint8_t *end = buffer + length; p < end; ++p)
        sum += *p;
    return static_cast<uint16_t>(sum);
}
