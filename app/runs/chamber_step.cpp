// One chamber step: a power-on step runs a stopwatch from 00:00:00 that space stops; a
// power-off step switches the device off until the RTC alarm at the step's end.
#include <cstring>

#include "platform/sdklib.h"
#include "runs/chamber.h"
#include "shell/input.h"
#include "shell/timer.h"
#include "tests/clock.h"

namespace {

constexpr uint32_t kDaySeconds = 24 * 3600;
// The alarm holds a time of day: a power-off of a day or more is slept in half days.
constexpr uint16_t kSpanHours = 12;
// How long after the alarm time the clock may read when the alarm switched the device on.
constexpr uint32_t kWakeSlackSeconds = 2;

uint32_t SecondOfDay(uint16_t h, uint16_t m, uint16_t s) {
    return h * 3600u + m * 60u + s;
}

// Space arrives as a type-16 entry.
bool SpacePressed() {
    DgEvent ev;
    std::memset(&ev, 0, sizeof ev);
    if (TestPendEvent(&ev) != 1 && TestKeyEvent(&ev) != 1) return false;
    GetEvent(&ev);
    if (ev.type != kEvKeyGroup) return false;
    return DgKeyGroupHasOther(&ev, [](uint16_t code) { return code == 0x20; });
}

int16_t PowerOnStep(uint16_t hours, uint16_t minutes, uint16_t seconds, int number) {
    int maxX = GetMaxScrX(), q = (maxX + 1) / 4;
    int16_t x = static_cast<int16_t>(q - 10);
    uint32_t length = hours * 3600u + minutes * 60u;
    DgSetClockTime(DgTime{0, 0, 0}); // the clock shows the time spent in this step
    ClearSetArea(static_cast<int16_t>(q - 1), 60, static_cast<int16_t>(maxX - 9), 140, 0);
    PrintfXY(10, 60, "Test %d   Power On Test:", number);
    PrintfXY(x, 80, "%2d:%2d Power On Test Start!", hours, minutes);
    for (uint32_t i = 0; i < length; ++i) {
        DgTime t;
        DgTimerStart(&t);
        PrintfXY(x, 100, "TIME: %2d:%2d:%2d   ", t.wHour, t.wMinute, t.wSecond);
        while (DgTimerElapsed(&t, 1) != 1)
            if (SpacePressed()) return kChamberStopped;
    }
    PrintfXY(x, 100, "TIME: %2d:%2d:%2d  ", hours, minutes, seconds);
    PrintfXY(10, 120, "TIME: %2d:%2d Power On Test Done!", hours, minutes);
    Delay(300);
    return 1;
}

// Arms the alarm for `at` and switches off; true when the alarm (not the power button)
// switched the device on again.
bool SleepUntil(DgTime at) {
    DgDateTime alarm{};
    alarm.wHour = at.wHour;
    alarm.wMinute = at.wMinute;
    alarm.wSecond = at.wSecond;
    DgSetAlarm(alarm);
    SysPowerOff();
    DgDateTime now;
    GetSysTime(&now);
    uint32_t late = (SecondOfDay(now.wHour, now.wMinute, now.wSecond) + kDaySeconds -
                     SecondOfDay(at.wHour, at.wMinute, at.wSecond)) %
                    kDaySeconds;
    return late <= kWakeSlackSeconds;
}

// The whole length from `from`: whole half days first while a day or more is left, each
// wake-up re-arming the alarm, until the power button ends the step early.
void SleepFor(const DgDateTime *from, uint32_t seconds) {
    DgDateTime base = *from;
    while (seconds >= kDaySeconds) {
        DgTime at = DgChamberWakeTime(&base, kSpanHours, 0, 0);
        WriteComDebugMsg("power off: %lu s left, alarm at %02u:%02u:%02u\n",
                         static_cast<unsigned long>(seconds), at.wHour, at.wMinute, at.wSecond);
        if (!SleepUntil(at)) return;
        base.wHour = at.wHour;
        base.wMinute = at.wMinute;
        base.wSecond = at.wSecond;
        seconds -= kSpanHours * 3600u;
    }
    uint16_t h = static_cast<uint16_t>(seconds / 3600),
             m = static_cast<uint16_t>(seconds / 60 % 60);
    SleepUntil(DgChamberWakeTime(&base, h, m, static_cast<uint16_t>(seconds % 60)));
}

int16_t PowerOffStep(uint16_t hours, uint16_t minutes, uint16_t seconds, int number) {
    int maxX = GetMaxScrX(), q = (maxX + 1) / 4;
    DgDateTime d;
    GetSysTime(&d);
    ClearSetArea(static_cast<int16_t>(q - 1), 60, static_cast<int16_t>(maxX - 9), 140, 0);
    PrintfXY(10, 60, "Test %d   Power Off Test:", number);
    PrintfXY(static_cast<int16_t>(q - 10), 80, "%2d:%2d Power Off Start!", hours, minutes);
    Delay(300);
    uint32_t length = hours * 3600u + minutes * 60u + seconds;
    if (length == 0) {
        // An alarm for the time read before the pause has passed: it would ring a day late.
        // A step of no length is a short off and on: the alarm one second from now.
        GetSysTime(&d);
        SleepUntil(DgChamberWakeTime(&d, 0, 0, 1));
    } else {
        SleepFor(&d, length);
    }
    ClearSetArea(10, 120, static_cast<int16_t>(maxX - 9), 140, 0);
    PrintfXY(10, 120, "TIME: %2d:%2d Power Off Done!", hours, minutes);
    Delay(1000);
    return 1;
}

} // namespace

DgTime DgChamberWakeTime(const DgDateTime *now, uint16_t hours, uint16_t minutes,
                         uint16_t seconds) {
    uint32_t s = now->wSecond + static_cast<uint32_t>(seconds);
    uint32_t m = now->wMinute + static_cast<uint32_t>(minutes) + s / 60;
    uint32_t h = now->wHour + static_cast<uint32_t>(hours) + m / 60;
    return DgTime{static_cast<uint16_t>(h % 24), static_cast<uint16_t>(m % 60),
                  static_cast<uint16_t>(s % 60)};
}

int16_t DgChamberStep(uint16_t hours, uint16_t minutes, uint16_t seconds, int kind, int number,
                      uint32_t loopIndex) {
    int maxX = GetMaxScrX();
    ClearSetArea(0, 40, static_cast<int16_t>(maxX + 1), 200, 0);
    PrintfXY(10, 40, "Loop: %d / %d ", static_cast<int>(loopIndex + 1),
             static_cast<int>(DgChamberPlan.nLoops));
    if (kind == kChamberPowerOn) return PowerOnStep(hours, minutes, seconds, number);
    return PowerOffStep(hours, minutes, seconds, number);
}
