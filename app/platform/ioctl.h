// Device names and control codes of the drivers opened with CreateFile / DeviceIoControl.
// Each code notes its input and output buffers.
#pragma once

#include <cstdint>

// Access and creation arguments of CreateFile: read and write, open an existing device.
constexpr uint32_t kDevAccessReadWrite = 0xC0000000;
constexpr uint32_t kDevOpenExisting = 3;

// Backlight "\\?\BACK". Level codes 0 (off) to 3 (high).
constexpr const char *kDevBackLight = "\\\\?\\BACK";
constexpr uint32_t kIoctlBackSetLevel = 0x100; // in: 16-bit level code; out: none
constexpr uint32_t kIoctlBackGetLevel = 0x101; // in: none; out: 4 bytes, level in the low 16 bits

// LED indicator "\\?\INDICATOR": a 32-bit state word, one bit per element (4 red, 2 green,
// 1 blue).
constexpr const char *kDevIndicator = "\\\\?\\INDICATOR";
constexpr uint32_t kIoctlLedGetState = 256; // in: none; out: 4 bytes, the state word
constexpr uint32_t kIoctlLedSetState = 257; // in: 4 bytes, the state word; out: none
