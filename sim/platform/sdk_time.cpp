// sdklib time and power calls on the virtual clock.
#include <cstdio>

#include "device.h"
#include "platform/sdklib.h"

using sim::Dev;

namespace {

// The device and its LCD go dark until the armed alarm or the power button.
void PowerOffUntilWoken(sim::Device &d) {
    sim::RtcAlarm &a = d.rtcAlarm;
    std::optional<uint64_t> alarmAt = sim::AlarmWakeTime(a, d.clock);
    if (alarmAt) d.power.wakeAtUs = alarmAt;
    d.lcd.on = false;
    d.switchOff();
    d.lcd.on = true; // switching on lights the panel again
    if (alarmAt && d.clock.uptimeUs() >= *alarmAt) a.secondOfDay.reset(); // the alarm rang
}

} // namespace

extern "C" {

void Delay(uint32_t ticks) {
    sim::Device &d = Dev();
    d.enterLogged("Delay", [&] { return std::to_string(ticks); });
    d.spend(static_cast<uint64_t>(ticks) * 10000);
}

int16_t OSSleep(uint32_t ms) {
    sim::Device &d = Dev();
    d.enterLogged("OSSleep", [&] { return std::to_string(ms); });
    d.spend(ms == 0 ? sim::kYieldCostUs : static_cast<uint64_t>(ms) * 1000);
    return 0;
}

int16_t GetSysTime(DgDateTime *dt) {
    sim::Device &d = Dev();
    d.enter("GetSysTime");
    d.spend(sim::kClockReadCostUs);
    sim::CivilTime t = d.clock.rtc();
    dt->wYear = static_cast<uint16_t>(t.year);
    dt->wMonth = static_cast<uint16_t>(t.month);
    dt->wDay = static_cast<uint16_t>(t.day);
    dt->wDayOfWeek = static_cast<uint16_t>(t.dayOfWeek);
    dt->wHour = static_cast<uint16_t>(t.hour);
    dt->wMinute = static_cast<uint16_t>(t.minute);
    dt->wSecond = static_cast<uint16_t>(t.second);
    dt->wMilliseconds = static_cast<uint16_t>(t.millisecond);
    return 0;
}

int16_t SetSysTime(const DgDateTime *dt) {
    sim::Device &d = Dev();
    char args[48];
    std::snprintf(args, sizeof args, "%04u-%02u-%02u %02u:%02u:%02u", dt->wYear, dt->wMonth,
                  dt->wDay, dt->wHour, dt->wMinute, dt->wSecond);
    d.enterLogged("SetSysTime", [&] { return args; });
    // The RTC keeps whole seconds; fields out of range are refused as the chip would.
    if (dt->wMonth < 1 || dt->wMonth > 12 || dt->wDay < 1 || dt->wDay > 31 || dt->wHour > 23 ||
        dt->wMinute > 59 || dt->wSecond > 59)
        return -1;
    sim::CivilTime t{dt->wYear, dt->wMonth, dt->wDay, dt->wHour, dt->wMinute, dt->wSecond, 0, 0};
    d.clock.setRtc(t);
    return 0;
}

int16_t SysPowerOff(void) {
    sim::Device &d = Dev();
    d.enter("SysPowerOff");
    PowerOffUntilWoken(d);
    return 0;
}

int16_t SetAutoPowerOff(int16_t a, int16_t b) {
    sim::Device &d = Dev();
    d.enterLogged("SetAutoPowerOff", [&] { return std::to_string(a) + "," + std::to_string(b); });
    d.power.autoOffA = a;
    d.power.autoOffB = b;
    return 0;
}

int16_t LCDOn(void) {
    Dev().enter("LCDOn");
    Dev().lcd.on = true;
    return 0;
}

int16_t LCDOff(void) {
    Dev().enter("LCDOff");
    Dev().lcd.on = false;
    return 0;
}

} // extern "C"
