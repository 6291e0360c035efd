// The LED indicator behind the driver "\\?\INDICATOR": three elements (red 4, green 2,
// blue 1) in one state word, read and written through two control codes; every word written
// is kept so that tests can check the sequence.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fault.h"

namespace sim {

class Registry;
class DriverTable;

struct Indicator {
    static constexpr uint32_t kGetState = 256; // out: 4 bytes, the state word
    static constexpr uint32_t kSetState = 257; // in: 4 bytes, the state word
    static constexpr uint32_t kElements = 0x7; // the bits wired to a lamp

    uint32_t state = 0;
    std::vector<uint32_t> writes; // every word written, in order
    bool failOpen = false;        // fault.led_open
};

// led.state, led.writes, fault.led_open and the "\\?\INDICATOR" driver.
void RegisterIndicatorKeys(Registry &r, DriverTable &drivers, Indicator &led);

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultLedOpen{.key = "fault.led_open",
                                     .doc = "opening \\\\?\\INDICATOR fails",
                                     .where = "the LED driver",
                                     .more = "its control calls then do nothing"};

} // namespace sim
