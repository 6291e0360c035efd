// RTC alarm and 1 Hz event model.
#include "models/rtc.h"

#include <cstdio>

#include "device.h"

namespace sim {

namespace {

constexpr int64_t kSecondUs = 1000000;
constexpr int64_t kDayUs = 86400 * kSecondUs;
// The queue holds this many 1 Hz events at most; older ones are lost as on the device.
constexpr int64_t kMaxQueuedTicks = 16;

int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::string TimeOfDayText(uint32_t s) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

} // namespace

uint64_t UsUntilTimeOfDay(const Clock &clock, uint32_t secondOfDay) {
    int64_t now = clock.rtcUs();
    int64_t intoDay = now - FloorDiv(now, kDayUs) * kDayUs;
    int64_t wait = static_cast<int64_t>(secondOfDay) * kSecondUs - intoDay;
    if (wait <= 0) wait += kDayUs;
    return static_cast<uint64_t>(wait);
}

void PumpClockEvents(Device &d) {
    if (!(d.input.eventMask & kEvRtcTick)) return;
    RtcAlarm &a = d.rtcAlarm;
    uint64_t up = d.clock.uptimeUs();
    int64_t rtc = d.clock.rtcUs();
    int64_t ran = static_cast<int64_t>(up - a.tickUptimeUs);
    int64_t ticks = 0;
    // A clock that was set since the last look starts its second anew (the chip clears its
    // divider): count only when the clock ran with the uptime.
    if (rtc - a.tickRtcUs == ran)
        ticks = FloorDiv(rtc, kSecondUs) - FloorDiv(a.tickRtcUs, kSecondUs);
    a.tickUptimeUs = up;
    a.tickRtcUs = rtc;
    if (ticks > kMaxQueuedTicks) ticks = kMaxQueuedTicks;
    for (int64_t i = 0; i < ticks; ++i) {
        uint32_t second = static_cast<uint32_t>(FloorDiv(rtc, kSecondUs) % 60);
        d.input.push(Input::Simple(kEvRtcTick, second));
    }
}

void ClockEventsSelected(Device &d, bool selected) {
    if (selected) {
        d.rtcAlarm.tickUptimeUs = d.clock.uptimeUs();
        d.rtcAlarm.tickRtcUs = d.clock.rtcUs();
    } else {
        d.input.removeType(kEvRtcTick);
    }
}

void PowerOffUntilWoken(Device &d) {
    RtcAlarm &a = d.rtcAlarm;
    std::optional<uint64_t> alarmAt;
    if (a.secondOfDay && a.faultNoWake) kFaultRtcAlarm.fires();
    if (a.secondOfDay && !a.faultNoWake) {
        alarmAt = d.clock.uptimeUs() + UsUntilTimeOfDay(d.clock, *a.secondOfDay);
        d.power.wakeAtUs = alarmAt;
    }
    d.lcd.on = false;
    d.switchOff();
    d.lcd.on = true; // switching on lights the panel again
    if (alarmAt && d.clock.uptimeUs() >= *alarmAt) a.secondOfDay.reset(); // the alarm rang
}

void RegisterRtcKeys(Device &d) {
    Registry &r = d.registry;
    RtcAlarm &a = d.rtcAlarm;
    r.add(
        "rtc.alarm", [&a] { return a.secondOfDay ? TimeOfDayText(*a.secondOfDay) : "off"; },
        [&a](const std::string &v) -> std::string {
            if (v == "off" || v == "none") {
                a.secondOfDay.reset();
                return {};
            }
            unsigned h, m, s;
            char tail;
            if (std::sscanf(v.c_str(), "%u:%u:%u%c", &h, &m, &s, &tail) != 3 || h > 23 || m > 59 ||
                s > 59)
                return "expected an alarm time HH:MM:SS or off, got '" + v + "'";
            a.secondOfDay = h * 3600 + m * 60 + s;
            return {};
        });
    AddFaultFlag(r, kFaultRtcAlarm, &a.faultNoWake);
    Input &in = d.input;
    r.addReadOnly("events.mask", [&in] { return std::to_string(in.eventMask); });
}

} // namespace sim
