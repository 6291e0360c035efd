// Timeout timers on the real-time clock.
#include "shell/timer.h"

#include "platform/sdklib.h"

void DgTimerStart(DgTime *t) {
    DgDateTime now;
    GetSysTime(&now);
    t->wHour = now.wHour;
    t->wMinute = now.wMinute;
    t->wSecond = now.wSecond;
}

int DgTimerElapsed(const DgTime *t, int16_t n) {
    DgTime now;
    DgTimerStart(&now);
    long start = t->wHour * 3600L + t->wMinute * 60L + t->wSecond;
    long nowSec = now.wHour * 3600L + now.wMinute * 60L + now.wSecond;
    // A wait that started before midnight and is asked after it: the day turned over.
    if (nowSec < start) nowSec += 24 * 3600L;
    return nowSec - start >= n ? 1 : 0;
}
