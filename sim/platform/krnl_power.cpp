// krnllib hardware calls of the power tests: the battery reading and the RTC alarm.
#include <cstdio>
#include <cstring>

#include "device.h"
#include "platform/krnllib.h"

using sim::Dev;

namespace {
constexpr uint64_t kConversionUs = 1000; // one A/D conversion of the battery voltage
}

extern "C" {

int16_t GetBatteryValue(int16_t which, DgBatteryValue *value) {
    sim::Device &d = Dev();
    d.enterLogged("GetBatteryValue", [&] { return std::to_string(which); });
    if (which != 0 || !value) return -1; // the device has one battery
    d.spend(kConversionUs);
    d.battery.settle(d.clock.uptimeUs());
    std::memset(value, 0, sizeof *value);
    value->fVolts = static_cast<float>(d.battery.volts);
    value->wAdValue = d.battery.ad();
    return 0;
}

int16_t SetAlarmTime(DgTime alarm, int16_t enable) {
    sim::Device &d = Dev();
    char args[32];
    std::snprintf(args, sizeof args, "%02u:%02u:%02u,%d", alarm.wHour, alarm.wMinute, alarm.wSecond,
                  enable);
    d.enterLogged("SetAlarmTime", [&] { return args; });
    if (!enable) {
        d.rtcAlarm.secondOfDay.reset();
        return 0;
    }
    // The chip's alarm registers hold a time of day; anything else is refused.
    if (alarm.wHour > 23 || alarm.wMinute > 59 || alarm.wSecond > 59) return -1;
    d.rtcAlarm.secondOfDay = alarm.wHour * 3600u + alarm.wMinute * 60u + alarm.wSecond;
    return 0;
}

} // extern "C"
