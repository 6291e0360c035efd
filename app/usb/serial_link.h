// The F/A "?.USB S/N" row: the production PC writes the device's serial number over the
// PC link.
#pragma once

#include <cstdint>

// 1 when the PC's serial code was stored, else 0.
int16_t DgUsbSerialNumber();
