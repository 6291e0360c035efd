// Clock routines and the RTC test: the clock runs across midnight with the LCD dark, and its
// alarm switches the device on again after a power-off.
#include "tests/clock.h"

#include <cstring>

#include "platform/krnllib.h"
#include "platform/sdklib.h"
#include "shell/input.h"
#include "shell/timer.h"

namespace {

const char kTimeFormat[] = "TIME: %2d:%2d:%2d   ";

// The saved time comes back corrected by what each phase is known to take.
constexpr uint16_t kScreenOffSeconds = 5;
constexpr uint16_t kPowerOffSeconds = 6;

struct DgRtcScreen {
    int16_t nMaxX;
    int16_t nQuarter; // q = (maxX + 1) / 4, where the texts start
};

void DgRtcWrite(const DgRtcScreen *s, int16_t y, const char *text) {
    WriteAlignString(s->nQuarter, y, text, static_cast<int16_t>(s->nMaxX - 4), 0, DgTextColor());
}

void DgRtcPrintTime(const DgRtcScreen *s, uint16_t h, uint16_t m, uint16_t sec) {
    PrintfXY(s->nQuarter, 60, kTimeFormat, h, m, sec);
}

void DgRtcPrintNow(const DgRtcScreen *s) {
    DgDateTime now;
    GetSysTime(&now);
    DgRtcPrintTime(s, now.wHour, now.wMinute, now.wSecond);
}

// Takes events until one of the clock's once-a-second events; all others are lost.
void DgWaitClockEvent() {
    DgEvent ev;
    std::memset(&ev, 0, sizeof ev);
    while (GetEvent(&ev) != 1 || ev.type != kEvRtcTick) {
    }
}

// Six seconds across midnight: the LCD goes off after the third and on after the fifth.
void DgRtcScreenOffPhase(const DgRtcScreen *s) {
    uint32_t mask = SetEventType(kEvRtcTick);
    DgSetClockTime(DgTime{23, 59, 59});
    DgRtcWrite(s, 20, "RTC SCREEN OFF TEST");
    for (int i = 0; i < 6; ++i) {
        DgRtcPrintNow(s);
        DgWaitClockEvent();
        if (i == 2) LCDOff();
        if (i == 4) {
            LCDOn();
            DgRtcWrite(s, 100, "RTC SCREEN ON");
        }
    }
    SetEventType(mask);
    DgSleep(2000);
}

// Shows two seconds pass, arms the alarm 4 seconds after 00:00:56 and switches off.
void DgRtcPowerOffPhase(const DgRtcScreen *s) {
    DgSetClockTime(DgTime{0, 0, 5});
    DgDateTime alarm;
    GetSysTime(&alarm);
    DgSetClockTime(DgTime{alarm.wHour, alarm.wMinute, 56});
    alarm.wMinute = static_cast<uint16_t>(alarm.wMinute + 1);
    alarm.wSecond = 0;

    int16_t right = static_cast<int16_t>(s->nMaxX - 9);
    ClearSetArea(static_cast<int16_t>(s->nQuarter - 1), 20, right, 120, 0);
    DgRtcWrite(s, 20, "RTC POWER OFF TEST");
    for (int i = 0; i < 2; ++i) {
        DgTime t;
        DgTimerStart(&t);
        DgRtcPrintTime(s, t.wHour, t.wMinute, t.wSecond);
        while (!DgTimerElapsed(&t, 1)) {
        }
    }
    DgSetAlarm(alarm);
    SysPowerOff();

    // The alarm (or the power button) has switched the device on again.
    ClearSetArea(static_cast<int16_t>(s->nQuarter - 1), 100, right, 120, 0);
    DgRtcWrite(s, 100, "RTC POWER ON");
    DgRtcPrintNow(s);
    DgSleep(3000);
}

} // namespace

void DgSetClockTime(DgTime t) {
    DgDateTime dt;
    GetSysTime(&dt);
    dt.wHour = t.wHour < 24 ? t.wHour : 0;
    dt.wMinute = t.wMinute < 60 ? t.wMinute : 0;
    dt.wSecond = t.wSecond < 60 ? t.wSecond : 0;
    SetSysTime(&dt);
}

void DgSetAlarm(DgDateTime d) {
    SetAlarmTime(DgTime{d.wHour, d.wMinute, d.wSecond}, 1);
}

void DgAddSeconds(DgTime *t, uint16_t seconds) {
    unsigned s = t->wSecond + seconds;
    unsigned m = t->wMinute + s / 60;
    unsigned h = t->wHour + m / 60;
    t->wSecond = static_cast<uint16_t>(s % 60);
    t->wMinute = static_cast<uint16_t>(m % 60);
    t->wHour = static_cast<uint16_t>(h % 24);
}

int DgRtcTest(int screenOff, int powerOff) {
    int16_t maxX = GetMaxScrX(), maxY = GetMaxScrY();
    DgRtcScreen s{maxX, static_cast<int16_t>((maxX + 1) / 4)};
    ClearScreen(0);
    DrawRect(0, 0, maxX, maxY, 0);
    DgTime saved;
    DgTimerStart(&saved);
    if (screenOff) {
        DgRtcScreenOffPhase(&s);
        DgAddSeconds(&saved, kScreenOffSeconds);
    }
    if (powerOff) {
        DgRtcPowerOffPhase(&s);
        DgAddSeconds(&saved, kPowerOffSeconds);
    }
    Delay(200);
    DgSetClockTime(saved);
    return 1;
}
