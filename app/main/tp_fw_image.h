// The touch-panel controller's firmware image that the diagnostics carry (tp_fw.bin, built
// into the program) and its 16-bit byte sum. tools/tpfw/tpfwgen writes the image and prints
// its sum; the build fails when the sum here is not the image's.
#pragma once

#include <cstdint>

constexpr uint32_t kDgTpFwSize = 0x4000; // bytes, the controller's whole program
constexpr uint16_t kDgTpFwSum = 0xBE1E;  // byte sum of tp_fw.bin, modulo 65536

extern const uint8_t DgTpFwImage[kDgTpFwSize];

// The 16-bit byte sum of n bytes (modulo 65536), as the controller reports it.
constexpr uint16_t DgTpFwSumOf(const uint8_t *bytes, uint32_t n) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}
