// Timeout timers: a time of day taken when a wait starts, asked whether n seconds passed.
#pragma once

#include <cstdint>

#include "platform/records.h" // DgTime

void DgTimerStart(DgTime *t);
int DgTimerElapsed(const DgTime *t, int16_t n); // 1 when at least n seconds have passed
