// RAM write/verify test: a sweep of the main RAM in place, one halfword at a time, with
// interrupts masked; the full four-pattern test, the 0x55/0xAA pair and the SRAM rows.
#pragma once

#include <cstdint>

// The swept window of physical RAM: the first 0x400 bytes and everything from 4 MiB up
// are never touched.
constexpr uint32_t kRamTestStart = 0x30000400;
constexpr uint32_t kRamTestEnd = 0x30400000; // exclusive

// Skipped around the sweep's own frame and code: [frame - 0xA000, frame - 0xA000 + 0x20000)
// and [entry - 0x20000, entry + 0x20000), lower bounds inclusive.
constexpr uint32_t kRamStackBelow = 0xA000;
constexpr uint32_t kRamStackSpan = 0x20000;
constexpr uint32_t kRamCodeSide = 0x20000;

int16_t DgRamWriteVerify(int pattern); // 1 every halfword read back 0x00pp; 0 at the first not
uint32_t DgRamErrorAddress();          // the halfword the last failing sweep stopped at
int32_t DgRamFullTest();               // patterns 0x00, 0x55, 0xAA, 0xFF with its own screen
int32_t DgRamPatternPair();            // 0x55 then 0xAA; shows the failing address

// The single-pattern rows of the SRAM menu.
int32_t DgSramRow00();
int32_t DgSramRow55();
int32_t DgSramRowAA();
int32_t DgSramRowFF();
