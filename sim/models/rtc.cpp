// RTC alarm and 1 Hz event model.
#include "models/rtc.h"

#include <cstdio>

#include "core/clock.h"
#include "core/registry.h"
#include "models/input.h"

namespace sim {

namespace {

constexpr int64_t kSecondUs = 1000000;
constexpr int64_t kDayUs = 86400 * kSecondUs;
// The queue holds this many 1 Hz events at most; older ones are lost as on the device.
constexpr int64_t kMaxQueuedTicks = 16;

// Rounds towards minus infinity, where plain division rounds towards zero. For -1 and 1000000 it
// gives -((1 + 999999) / 1000000) = -1, so times before the clock's zero fall into the right
// second and day. b must be positive.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::string TimeOfDayText(uint32_t s) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

} // namespace

// At 23:00:00 with 07:00:00 asked for, wait is 25200 - 82800 = -57600 s; adding a day gives 28800
// s, eight hours. A wait of exactly 0 also becomes a full day.
uint64_t UsUntilTimeOfDay(const Clock &clock, uint32_t secondOfDay) {
    int64_t now = clock.rtcUs();
    int64_t intoDay = now - FloorDiv(now, kDayUs) * kDayUs;
    int64_t wait = static_cast<int64_t>(secondOfDay) * kSecondUs - intoDay;
    if (wait <= 0) wait += kDayUs;
    return static_cast<uint64_t>(wait);
}

void PumpClockEvents(RtcAlarm &a, const Clock &clock, Input &input) {
    // The readings are not refreshed while the event is unselected; ClockEventsSelected() sets
    // them anew on selection, so the time in between is not counted.
    if (!(input.eventMask & kEvRtcTick)) return;
    uint64_t up = clock.uptimeUs();
    int64_t rtc = clock.rtcUs();
    int64_t ran = static_cast<int64_t>(up - a.tickUptimeUs);
    int64_t ticks = 0;
    // A clock that was set since the last look starts its second anew (the chip clears its
    // divider): count only when the clock ran with the uptime.
    if (rtc - a.tickRtcUs == ran)
        ticks = FloorDiv(rtc, kSecondUs) - FloorDiv(a.tickRtcUs, kSecondUs);
    // Stored even when nothing was counted, so after the clock was set the next look compares
    // against the new time.
    a.tickUptimeUs = up;
    a.tickRtcUs = rtc;
    if (ticks > kMaxQueuedTicks) ticks = kMaxQueuedTicks;
    for (int64_t i = 0; i < ticks; ++i) {
        uint32_t second = static_cast<uint32_t>(FloorDiv(rtc, kSecondUs) % 60);
        input.push(Input::Simple(kEvRtcTick, second));
    }
}

void ClockEventsSelected(RtcAlarm &a, const Clock &clock, Input &input, bool selected) {
    if (selected) {
        a.tickUptimeUs = clock.uptimeUs();
        a.tickRtcUs = clock.rtcUs();
    } else {
        input.removeType(kEvRtcTick);
    }
}

std::optional<uint64_t> AlarmWakeTime(const RtcAlarm &a, const Clock &clock) {
    // The fault is asked about only when an alarm is armed.
    if (!a.secondOfDay || kFaultRtcAlarm.fires(a.faultNoWake)) return std::nullopt;
    return clock.uptimeUs() + UsUntilTimeOfDay(clock, *a.secondOfDay);
}

void RegisterRtcKeys(Registry &r, RtcAlarm &a, const Input &input) {
    r.add(
        "rtc.alarm", [&a] { return a.secondOfDay ? TimeOfDayText(*a.secondOfDay) : "off"; },
        [&a](const std::string &v) -> std::string {
            if (v == "off" || v == "none") {
                a.secondOfDay.reset();
                return {};
            }
            unsigned h, m, s;
            char tail;
            // The trailing %c catches extra text: "07:30:00x" converts four items and is refused.
            // A good time such as 07:30:00 is stored as 27000.
            if (std::sscanf(v.c_str(), "%u:%u:%u%c", &h, &m, &s, &tail) != 3 || h > 23 || m > 59 ||
                s > 59)
                return "expected an alarm time HH:MM:SS or off, got '" + v + "'";
            a.secondOfDay = h * 3600 + m * 60 + s;
            return {};
        });
    AddFaultFlag(r, kFaultRtcAlarm, &a.faultNoWake);
    r.addReadOnly("events.mask", [&input] { return std::to_string(input.eventMask); });
}

} // namespace sim
