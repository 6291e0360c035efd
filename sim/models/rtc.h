// The real-time clock's alarm and its once-a-second event: the alarm time of day that
// switches the device on, and the 1 Hz events the queue carries while the program selects
// them (SetEventType with the bit of value 32).
#pragma once

#include <cstdint>
#include <optional>

#include "core/fault.h"

namespace sim {

class Clock;
class Input;
class Registry;

struct RtcAlarm {
    std::optional<uint32_t> secondOfDay; // the armed alarm time; empty: not armed
    bool faultNoWake = false;            // fault.rtc_alarm: the alarm never switches on

    // The 1 Hz events: clock readings at the last look, to count the seconds in between.
    uint64_t tickUptimeUs = 0;
    int64_t tickRtcUs = 0;
};

// Microseconds until the clock next reads the time of day (a full day if it reads it now).
uint64_t UsUntilTimeOfDay(const Clock &clock, uint32_t secondOfDay);

// Puts the 1 Hz events of the seconds that passed since the last look into the queue, when
// they are selected. Called at every look at the queue.
void PumpClockEvents(RtcAlarm &a, const Clock &clock, Input &input);
// The event selection changed: starts counting seconds from now, or drops queued 1 Hz events.
void ClockEventsSelected(RtcAlarm &a, const Clock &clock, Input &input, bool selected);

// The uptime at which the armed alarm switches the device on; none when it is not armed or
// under fault.rtc_alarm (SysPowerOff: then only the power button does).
std::optional<uint64_t> AlarmWakeTime(const RtcAlarm &a, const Clock &clock);

// rtc.alarm, fault.rtc_alarm, events.mask.
void RegisterRtcKeys(Registry &r, RtcAlarm &a, const Input &input);

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultRtcAlarm{.key = "fault.rtc_alarm",
                                      .doc = "the alarm never switches the device on",
                                      .where = "the RTC alarm",
                                      .more =
                                          "it stays off until the power button (script `power`)"};

} // namespace sim
