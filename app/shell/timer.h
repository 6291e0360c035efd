// Timeout timers: a time of day taken when a wait starts, asked whether n seconds passed.
#pragma once

#include <cstdint>

struct DgTime {
    uint16_t wHour;   // 0..23 (durations may exceed)
    uint16_t wMinute; // 0..59
    uint16_t wSecond; // 0..59
};

void DgTimerStart(DgTime *t);
int DgTimerElapsed(const DgTime *t, int16_t n); // 1 when at least n seconds have passed
