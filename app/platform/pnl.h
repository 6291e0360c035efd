// The touch-panel controller's driver "\\?\PNL": the byte sum of the firmware the controller
// holds, and the writing of a new firmware image.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char *kDevPanel = "\\\\?\\PNL";
constexpr uint32_t kIoctlPnlGetFwSum = 0x101; // in: none; out: 4 bytes, 16-bit byte sum
constexpr uint32_t kIoctlPnlWriteFw = 0x102;  // in: a DgTpFwRecord; out: none

// What the driver is handed to write a firmware image. The driver reads the whole record,
// whatever input length it is given.
struct DgTpFwRecord {
    const uint8_t *pbImage; // the image
    uint32_t dwLength;      // bytes, the controller's program size (0x4000)
    uint32_t dwSum;         // 16-bit byte sum of the image
};
static_assert(offsetof(DgTpFwRecord, pbImage) == 0);
static_assert(offsetof(DgTpFwRecord, dwLength) == sizeof(void *));
static_assert(offsetof(DgTpFwRecord, dwSum) == sizeof(void *) + 4);
static_assert(sizeof(DgTpFwRecord) == (sizeof(void *) == 4 ? 12 : 16));
