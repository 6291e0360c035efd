// The device's kernel library (krnllib): flash translation layer, RAM disks, cards, NAND,
// ROM checksums, factory settings block, battery value, LCD frame rate, RTC alarm.
// Statuses are 16-bit with 0 for success unless a call says otherwise.
#pragma once

#include <cstdint>

#include "platform/records.h"

extern "C" {
} // extern "C"
