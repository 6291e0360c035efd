// The device's kernel library (krnllib): flash translation layer, RAM disks, cards, NAND,
// ROM checksums, factory settings block, battery value, LCD frame rate, RTC alarm.
// Statuses are 16-bit with 0 for success unless a call says otherwise.
#pragma once

#include <cstdint>

#include "platform/records.h"
#include "platform/tad_info.h"

extern "C" {

// Factory settings block: 512 bytes; 0 when read or stored.
int16_t ReadTADInfo(TadInfo *block);
int16_t WriteTADInfo(const TadInfo *block);

// The LCD controller takes the frame rate stored in the factory settings block.
int16_t InitLCDFreq(void);

// Battery: which 0 is the main battery; fills the volts and the raw A/D reading. 0 when read.
int16_t GetBatteryValue(int16_t which, DgBatteryValue *value);

// RTC alarm: enable 1 arms the alarm that switches the device on when the clock next reads
// that time of day, 0 disarms it. 0 when done, -1 for a time that is not a time of day.
int16_t SetAlarmTime(DgTime alarm, int16_t enable);
} // extern "C"
