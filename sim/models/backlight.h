// The LCD backlight behind the driver "\\?\BACK": four level codes, 0 (off) to 3 (high),
// set and read through two control codes; its open can be made to fail.
#pragma once

#include <cstdint>
#include <map>

#include "core/fault.h"

namespace sim {

class Registry;
class DriverTable;

struct Backlight {
    static constexpr uint32_t kSetLevel = 0x100; // in: 16-bit level code
    static constexpr uint32_t kGetLevel = 0x101; // out: 4 bytes, level in the low 16 bits
    static constexpr uint16_t kMaxLevel = 3;

    uint16_t level = 2;
    bool failOpen = false; // fault.back_open
};

// backlight.level, fault.back_open, the "\\?\BACK" driver; system variable 6 starts at the
// backlight's level, as the system sets it at power-on.
void RegisterBacklightKeys(Registry &r, DriverTable &drivers, Backlight &b,
                           std::map<uint16_t, uint16_t> &sysvars);

// Faults of this part (core/fault.h).
inline constexpr Fault kFaultBackOpen{.key = "fault.back_open",
                                      .doc = "opening \\\\?\\BACK fails",
                                      .where = "the backlight driver",
                                      .more = "levels cannot be set or read"};

} // namespace sim
