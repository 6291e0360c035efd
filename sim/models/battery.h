// The battery and the mains adapter: the supply voltage and its A/D reading, the platform's
// low-battery threshold, the adapter's plug, and schedules that change them while a test
// runs (a linear voltage ramp, one adapter change after a delay).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

class Registry;
class Clock;

struct Battery {
    // The converter: the battery through a 1:2 divider into a 10-bit A/D of 3.3 V reference.
    static constexpr double kCountsPerVolt = 1023.0 / 6.6;
    static constexpr uint16_t kAdMax = 1023;

    double volts = 4.12;
    double lowBelow = 3.60;          // BatteryLowCheck reports low below this voltage
    std::optional<uint16_t> adFixed; // battery.ad set: the reading no longer follows volts
    bool adapter = false;

    struct Ramp {
        double from, to;
        uint64_t startUs, spanUs;
        std::string text; // as it was set
    };
    std::optional<Ramp> ramp;

    struct Toggle {
        uint64_t atUs;
        std::string text;
    };
    std::optional<Toggle> toggle;

    // Brings the schedules up to the given uptime (a ramp that ended, a toggle that is due).
    void settle(uint64_t nowUs);
    [[nodiscard]] uint16_t ad() const; // the A/D reading for the present voltage
    [[nodiscard]] bool low() const { return volts < lowBelow; }
};

// battery.volts, battery.ad, battery.low_below, battery.ramp, adapter, adapter.toggle.
void RegisterBatteryKeys(Registry &r, Battery &b, Clock &clock);

} // namespace sim
